// The rate classes of 01,07 and 01,0A, and the pacing they give a connection.
#include "codec/bytes.hpp"
#include "icons/icon_captures.hpp"
#include "net/pacer.hpp"
#include "signon/rate_classes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <stdexcept>

namespace tolvane::signon {
namespace {

using std::chrono::milliseconds;
namespace snac = codec::snac;

RateInformation CapturedRates(const char* file, const char* connection, const char* context) {
  const testing::CapturedFrame f = testing::CapturedIn(file, connection, context, snac::kRateInfo);
  return ParseRateInformation(std::string_view(f.snac()).substr(10));
}

// Both releases put 10,04 in class 1; the newest sends five classes with a
// last time, the older one class.
TEST(RateClasses, CapturedClassesNameTheClassOfTheDownloadRequest) {
  struct Case {
    const char* file;
    std::size_t classes;
    RateClass download;
  };
  const Case cases[] = {
      {testing::kNewest, 5, {{1, 80, 2500, 2000, 1500, 800, 4761, 6000}, 1798077463, 0}},
      {testing::kV0161, 1, {{1, 80, 2500, 2000, 1500, 800, 3433, 6000}, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RateInformation info = CapturedRates(c.file, "bart:bob", "bob opens the buddy-art service");
    EXPECT_EQ(info.classes.size(), c.classes);
    const std::optional<RateClass> cls = info.ClassOf(snac::kBartDownload);
    ASSERT_TRUE(cls.has_value());
    EXPECT_EQ(cls->id, c.download.id);
    EXPECT_EQ(cls->window, c.download.window);
    EXPECT_EQ(cls->clear, c.download.clear);
    EXPECT_EQ(cls->alert, c.download.alert);
    EXPECT_EQ(cls->limit, c.download.limit);
    EXPECT_EQ(cls->disconnect, c.download.disconnect);
    EXPECT_EQ(cls->current, c.download.current);
    EXPECT_EQ(cls->max, c.download.max);
    EXPECT_EQ(cls->lastTime, c.download.lastTime);
    EXPECT_FALSE(info.ClassOf({0x0010, 0x00FF}).has_value());
  }
  // The main connection's 01,07 of the newest release: 04,06 is in class 1 too.
  const RateInformation bos = CapturedRates(testing::kNewest, "bos:alice", "md5 sign-on of alice");
  ASSERT_TRUE(bos.ClassOf(snac::kSendMessage).has_value());
}

TEST(RateClasses, ShortBodiesThrowOrEndThePairs) {
  const std::string oneClass = codec::IntToWord(1) + std::string(35, '\0');
  EXPECT_THROW(ParseRateInformation(""), std::out_of_range);
  EXPECT_THROW(ParseRateInformation(codec::IntToWord(2) + std::string(35, '\0')), std::out_of_range);
  // Pairs cut short end the list; a pair naming an unknown class names none.
  const RateInformation info = ParseRateInformation(oneClass + codec::IntToWord(7) + codec::IntToWord(2) +
                                                    codec::IntToWord(0x10) + codec::IntToWord(4) + std::string("\x00\x10", 2));
  ASSERT_EQ(info.members.size(), 1u);
  EXPECT_FALSE(info.ClassOf(snac::kBartDownload).has_value());
  // A count of 65535 classes in a short body is refused before anything is kept.
  EXPECT_THROW(ParseRateInformation(codec::IntToWord(0xFFFF)), std::out_of_range);
}

RateClass Tight(std::uint32_t window, std::uint32_t clear, std::uint32_t alert, std::uint32_t limit,
                std::uint32_t current, std::uint32_t max) {
  RateClass c;
  c.id = 1;
  c.window = window;
  c.clear = clear;
  c.alert = alert;
  c.limit = limit;
  c.current = current;
  c.max = max;
  return c;
}

// A class read from 01,07 paces its commands so that
//   level' = ((window - 1) * level + elapsed) / window
// stays at or above its floor (net::PacingFloor; never above max), on the
// connection layer's pacer.
struct PacedClass {
  explicit PacedClass(const RateClass& cls) {
    const net::RateClassLevels levels = PacingLevels(cls);
    pacer.SetClasses(std::span(&levels, 1), {}, milliseconds(0));
  }
  milliseconds Wait(milliseconds now) const { return pacer.WaitFor(snac::kSendMessage, now); }
  void Sent(milliseconds now) { pacer.Sent(snac::kSendMessage, now); }
  std::int64_t Level() const { return *pacer.LevelOf(1); }
  net::Pacer pacer;
};

TEST(RatePacing, WaitsUntilTheAverageStaysAtTheFloor) {
  struct Case {
    const char* what;
    RateClass cls;
    milliseconds firstWait;  // at 0, nothing sent
    std::int64_t levelAfterFirst;  // sent after waiting
  };
  const Case cases[] = {
      {"from the current level down to the floor", Tight(4, 1100, 1000, 600, 1000, 2000), milliseconds(200), 800},
      {"the clear level counts only while limited", Tight(4, 2000, 1000, 600, 1000, 2000), milliseconds(200), 800},
      {"well above: at once", Tight(80, 2500, 2000, 1500, 6000, 6000), milliseconds(0), 5925},
      {"a current level above max counts as max", Tight(2, 100, 100, 50, 9000, 300), milliseconds(0), 150},
      {"a floor above max is max", Tight(2, 500, 500, 400, 300, 300), milliseconds(300), 300},
      {"a window of 0 counts as 1", Tight(0, 100, 100, 100, 50, 1000), milliseconds(100), 100},
      {"odd huge values stay finite", Tight(0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 10, 10), milliseconds(10), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacedClass paced(c.cls);
    EXPECT_EQ(paced.Wait(milliseconds(0)), c.firstWait);
    paced.Sent(c.firstWait);
    EXPECT_EQ(paced.Level(), c.levelAfterFirst);
  }
}

TEST(RatePacing, SteadySendingAtTheGapKeepsTheLevel) {
  PacedClass paced(Tight(4, 1100, 1000, 600, 1000, 2000));
  milliseconds now = paced.Wait(milliseconds(0));
  paced.Sent(now);
  for (int i = 0; i < 20; ++i) {
    const milliseconds wait = paced.Wait(now);
    ASSERT_EQ(wait, milliseconds(800));
    // One millisecond early is too early.
    ASSERT_GT(paced.Wait(now + wait - milliseconds(1)), milliseconds(0));
    now += wait;
    paced.Sent(now);
    ASSERT_EQ(paced.Level(), 800);
  }
  // Idle time refills the level up to max, not beyond.
  paced.Sent(now + milliseconds(1000000));
  EXPECT_EQ(paced.Level(), 2000);
}

// 01,0A: the code and the class record, whole (the newest servers) or
// without its last time and state (older ones); cut before the maximum it
// is refused.
TEST(RateClasses, RateNoticesReadWithOrWithoutTheirTail) {
  const std::string head = codec::IntToWord(3) + codec::IntToWord(3) + codec::NumToDWord(20) + codec::NumToDWord(5100) +
                           codec::NumToDWord(5000) + codec::NumToDWord(4000) + codec::NumToDWord(3000) +
                           codec::NumToDWord(4400) + codec::NumToDWord(6000);
  const RateNoticeBody whole = ParseRateNotice(head + codec::NumToDWord(77) + std::string(1, '\x01'));
  EXPECT_EQ(whole.code, 3);
  EXPECT_EQ(whole.levels.id, 3);
  EXPECT_EQ(whole.levels.current, 4400u);
  EXPECT_EQ(whole.levels.lastTime, 77u);
  EXPECT_EQ(whole.levels.state, 1);
  const RateNoticeBody shorter = ParseRateNotice(head);
  EXPECT_EQ(shorter.levels.max, 6000u);
  EXPECT_EQ(shorter.levels.lastTime, 0u);
  EXPECT_THROW(ParseRateNotice(head.substr(0, head.size() - 1)), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::signon
