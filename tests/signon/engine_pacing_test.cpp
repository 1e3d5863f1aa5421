// The engine paces what it sends on every server connection by the classes
// the server gave that connection (01,07) and their changes (01,0A): the
// tables captured from both releases of a real server, on the memory
// sockets with the manual clock.  The expected times come from the server's
// moving average, worked out here by trying every millisecond.
#include "codec/bytes.hpp"
#include "codec/snac_ids.hpp"
#include "messaging/messaging_packets.hpp"
#include "net/pacer.hpp"
#include "signon/rate_classes.hpp"
#include "signon/setup_packets.hpp"
#include "signon/signon_flow.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
namespace snac = codec::snac;

struct CapturedTable {
  const char* file;
  const char* connection;
  const char* context;
};
constexpr CapturedTable kNewest{"frames-newest.txt", "bos:alice", "md5 sign-on of alice"};
constexpr CapturedTable kOlder{"frames.txt", "bos:alice", "md5 sign-on of alice"};

CapturedFrame RatesFrame(const CapturedTable& t) { return FindFrameIn(t.file, t.connection, t.context, snac::kRateInfo); }

signon::RateInformation RatesOf(const CapturedTable& t) {
  return signon::ParseRateInformation(RatesFrame(t).snac().substr(10));
}

std::uint16_t ClassIdOf(const signon::RateInformation& info, codec::SnacId command) {
  for (const auto& m : info.members)
    if (m.command == command) return m.classId;
  return 1;  // the catch-all
}

signon::RateClass ClassOf(const signon::RateInformation& info, std::uint16_t id) {
  for (const signon::RateClass& c : info.classes)
    if (c.id == id) return c;
  ADD_FAILURE() << "no class " << id;
  return {};
}

// The times (ms from the table's arrival) at which n SNACs of one class sent
// at once may leave, each at the first whole millisecond at which
//   (level * (window - 1) + ms since the last) / window   (at most max)
// is still at or above the class's pacing floor.
std::vector<long long> AllowedTimes(const signon::RateClass& c, std::size_t n) {
  std::vector<long long> times;
  long long level = std::min(c.current, c.max);
  long long last = 0;
  long long t = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (int tries = 0; tries < 1'000'000; ++tries, ++t) {
      const long long next = std::min<long long>(c.max, (level * (c.window - 1) + (t - last)) / c.window);
      if (next >= net::PacingFloor(c)) {
        level = next;
        last = t;
        break;
      }
    }
    times.push_back(t);
  }
  return times;
}

// Signed on to the main connection, which has just been given the table.
// The replies to 01,07 are taken; the clock reads 0.
struct PacedMain {
  explicit PacedMain(const CapturedTable& t) {
    SignOnToMain(h);
    h.Deliver(1, RatesFrame(t).bytes);
    setUp = h.TakeSnacs(1);
    h.TakeEvents();
  }
  // Steps the clock a millisecond at a time, at most limit ms, until count
  // IMs (04,06) have gone out on the main connection; the time each left.
  std::vector<long long> ImTimes(std::size_t count, long long limit) {
    std::vector<long long> times;
    const auto take = [&] {
      for (const std::string& s : h.TakeSnacs(1))
        if (s.compare(0, 4, codec::HexToBin("00 04 00 06")) == 0) times.push_back(h.net().Now().count());
    };
    take();
    for (long long step = 0; step < limit && times.size() < count; ++step) {
      h.net().AdvanceClock(milliseconds(1));
      take();
    }
    return times;
  }
  EngineHarness h;
  std::vector<std::string> setUp;
};

// Whether each SNAC carries its text, in that order.
void ExpectTextsInOrder(const std::vector<std::string>& snacs, const std::vector<std::string>& texts) {
  ASSERT_EQ(snacs.size(), texts.size());
  for (std::size_t i = 0; i < snacs.size(); ++i) EXPECT_THAT(snacs[i], HasSubstr(texts[i])) << i;
}

TEST(EnginePacing, ABurstOfIMsLeavesAtTheTimesTheCapturedClassesAllow) {
  struct Case {
    const char* what;
    CapturedTable table;
    std::size_t ims;
  };
  // The newest release puts IMs on class 3 alone (window 20, floor 4250:
  // six at once, then the seventh after 1248 ms and one every 4250 ms);
  // the older one has a single class, which the sign-on's own SNACs used
  // first.
  const Case cases[] = {{"newest release", kNewest, 20}, {"older release", kOlder, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacedMain m(c.table);
    const signon::RateInformation info = RatesOf(c.table);
    const std::uint16_t imClass = ClassIdOf(info, snac::kSendMessage);
    std::size_t before = 0;  // the set-up's SNACs on the IMs' class, all sent at 0
    for (const std::string& s : m.setUp)
      if (ClassIdOf(info, codec::SnacId{static_cast<std::uint16_t>(codec::WordToInt(s.substr(0, 2))),
                                         static_cast<std::uint16_t>(codec::WordToInt(s.substr(2, 2)))}) == imClass)
        ++before;
    ASSERT_EQ(m.setUp.front(), signon::BuildRateAcknowledgement()) << "the set-up went at once";
    std::vector<long long> expected = AllowedTimes(ClassOf(info, imClass), before + c.ims);
    ASSERT_EQ(expected[before - (before > 0 ? 1 : 0)], 0) << "the set-up left at once";
    expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_LT(expected.front(), expected.back()) << "the burst is paced at all";

    for (std::size_t i = 0; i < c.ims; ++i) m.h.engine().SendICBMMessage("bob", "m" + std::to_string(i) + ".");
    const auto atOnce = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), 0LL));
    EXPECT_EQ(m.h.engine().QueuedSnacs(1), static_cast<int>(c.ims - atOnce));
    EXPECT_EQ(m.ImTimes(c.ims, expected.back() + 10), expected);
    EXPECT_EQ(m.h.engine().QueuedSnacs(1), 0);
  }
}

TEST(EnginePacing, OrderIsKeptAcrossClassesAndHostFrames) {
  PacedMain m(kNewest);
  for (int i = 0; i < 8; ++i) m.h.engine().SendICBMMessage("bob", "m" + std::to_string(i) + ".");
  // A profile (class 1, free) waits behind the IMs; a host's keep-alive
  // frame does not.
  m.h.engine().SetProfile("p.");
  m.h.engine().SendPacket(1, 5, "");
  const std::vector<SentFrame> first = m.h.TakeFrames(1);
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[6].channel, 5);
  m.h.net().AdvanceClock(milliseconds(1248 + 4250));
  std::vector<std::string> later;
  for (const SentFrame& f : m.h.TakeFrames(1)) later.push_back(f.data);
  ExpectTextsInOrder(later, {"m6.", "m7.", "p."});
}

TEST(EnginePacing, LimitedHoldsTheIMsToTheClearLevelUntilClear) {
  PacedMain m(kNewest);
  const auto notice = [](const char* context) {
    return FindFrameIn("frames-newest.txt", "bos:carolyn", context, snac::kRateChange).bytes;
  };
  m.h.net().AdvanceClock(milliseconds(1000));
  // Class 3 at 3818 and "limited": the floor would let an IM go after
  // 4250 * 20 - 19 * 3818 = 12458 ms, the clear level only after 29458.
  m.h.Deliver(1, notice("flood IMs 6-10"));
  EXPECT_EQ(m.h.TakeEvents(), std::vector<std::string>{"RateLimitChange\t2\tfalse"});
  m.h.engine().SendICBMMessage("bob", "held.");
  m.h.net().AdvanceClock(milliseconds(29457));
  EXPECT_TRUE(m.h.TakeSnacs(1).empty());
  m.h.net().AdvanceClock(milliseconds(1));
  ExpectTextsInOrder(m.h.TakeSnacs(1), {"held."});
  // "Clear" at 5128: the floor again, and 4871 after an IM at once is over
  // it (the clear level would have held it 4568 ms).
  m.h.Deliver(1, notice("sends nothing for 40 s"));
  m.h.engine().SendICBMMessage("bob", "free.");
  ExpectTextsInOrder(m.h.TakeSnacs(1), {"free."});
}

TEST(EnginePacing, TheQueueBoundThrowsToTheHostAndSendsNothing) {
  EngineHarness h;
  h.engine().Settings().maxQueuedSnacs = 4;
  SignOnToMain(h);
  h.Deliver(1, RatesFrame(kNewest).bytes);
  h.TakeSnacs(1);
  for (int i = 0; i < 10; ++i) h.engine().SendICBMMessage("bob", "m" + std::to_string(i) + ".");  // 6 leave, 4 wait
  EXPECT_EQ(h.engine().QueuedSnacs(1), 4);
  h.TakeSnacs(1);
  EXPECT_THROW(h.engine().SendICBMMessage("bob", "refused."), std::length_error);
  EXPECT_THROW(h.engine().SetProfile("refused."), std::length_error) << "any SNAC behind a full queue";
  EXPECT_EQ(h.engine().QueuedSnacs(1), 4);
  h.net().AdvanceClock(milliseconds(1248 + 3 * 4250));
  ExpectTextsInOrder(h.TakeSnacs(1), {"m6.", "m7.", "m8.", "m9."});
}

TEST(EnginePacing, WhatWaitsWhenTheConnectionEndsIsReportedDropped) {
  PacedMain m(kNewest);
  for (int i = 0; i < 8; ++i) m.h.engine().SendICBMMessage("bob", "m" + std::to_string(i) + ".");
  m.h.TakeSnacs(1);
  m.h.net().RemoteClose(1);
  std::vector<std::string> dropped;
  for (const std::string& e : m.h.TakeEvents())
    if (e.rfind("DataDropped\t1\t", 0) == 0) dropped.push_back(e);
  ExpectTextsInOrder(dropped, {"m6.", "m7."});
  EXPECT_EQ(m.h.engine().QueuedSnacs(1), 0);
  EXPECT_EQ(m.h.net().PendingTimers(), 0u);
}

TEST(EnginePacing, OffEverySnacLeavesAtOnce) {
  EngineHarness h;
  h.engine().Settings().pacing = false;
  SignOnToMain(h);
  h.Deliver(1, RatesFrame(kNewest).bytes);
  h.TakeSnacs(1);
  for (int i = 0; i < 20; ++i) h.engine().SendICBMMessage("bob", "m" + std::to_string(i) + ".");
  EXPECT_EQ(h.TakeSnacs(1).size(), 20u);
  EXPECT_EQ(h.engine().QueuedSnacs(1), 0);
}

// A 01,07 whose classes are cut short leaves the connection unpaced and is
// reported; the set-up goes on.
TEST(EnginePacing, AnUnreadableTableIsReportedAndTheSetUpGoesOn) {
  EngineHarness h;
  std::vector<Diagnostic> seen;
  h.engine().Settings().diagnostics = [&](const Diagnostic& d) { seen.push_back(d); };
  SignOnToMain(h);
  h.DeliverSnac(1, Snac(snac::kRateInfo, codec::IntToWord(3) + std::string(40, '\0')));
  const std::vector<std::string> setUp = h.TakeSnacs(1);
  ASSERT_FALSE(setUp.empty());
  EXPECT_EQ(setUp.front(), signon::BuildRateAcknowledgement());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].index, 1);
  EXPECT_EQ(seen[0].source, "frame");
  EXPECT_THAT(seen[0].reason, HasSubstr("not paced"));
  for (int i = 0; i < 20; ++i) h.engine().SendICBMMessage("bob", "m" + std::to_string(i) + ".");
  EXPECT_EQ(h.TakeSnacs(1).size(), 20u);
}

// --- keep-alive -------------------------------------------------------------

// The channel-5 frames of the engine's server connections: after
// keepAliveSeconds without a send (between that and a tenth more), on the
// main connection and a service connection alike; 0 sends none.
TEST(EngineKeepAlive, AnIdleServerConnectionSendsAnEmptyChannelFiveFrame) {
  const auto keepAlives = [](EngineHarness& h, int index) {
    int n = 0;
    for (const SentFrame& f : h.TakeFrames(index)) n += f.channel == 5 && f.data.empty() ? 1 : 0;
    return n;
  };
  struct Case {
    int seconds;
    long long firstAfterMs;  // 0: none within ten minutes
  };
  for (const Case c : {Case{60, 60000}, Case{5, 5000}, Case{0, 0}}) {
    SCOPED_TRACE(c.seconds);
    EngineHarness h;
    h.engine().Settings().keepAliveSeconds = c.seconds;
    SignOnToMain(h);
    h.engine().UpdateEmail("a@example.com");  // asks for the service: its redirect is followed
    h.DeliverSnac(1, Snac(snac::kServiceRedirect, codec::MakeTLV(0x000D, codec::IntToWord(0x0007)) +
                                                        codec::MakeTLV(0x0005, "admin.test:5190") +
                                                        codec::MakeTLV(0x0006, "cookie")));
    ASSERT_NE(h.net().At(2), nullptr);
    h.net().CompleteConnect(2);
    h.TakeFrames(1);
    h.TakeFrames(2);
    // The sockets probe a silent link as long (TCP keep-alive).
    EXPECT_EQ(h.net().ConnectedOptions(0).keepAliveSeconds, c.seconds);
    EXPECT_EQ(h.net().ConnectedOptions(2).keepAliveSeconds, c.seconds);
    if (c.firstAfterMs == 0) {
      h.net().AdvanceClock(std::chrono::minutes(10));
      EXPECT_EQ(keepAlives(h, 1), 0);
      EXPECT_EQ(keepAlives(h, 2), 0);
      EXPECT_EQ(h.net().PendingTimers(), 0u);
      continue;
    }
    h.net().AdvanceClock(milliseconds(c.firstAfterMs - 1));
    EXPECT_EQ(keepAlives(h, 1), 0) << "not before the idle time";
    h.net().AdvanceClock(milliseconds(c.firstAfterMs / 10 + 1));
    EXPECT_EQ(keepAlives(h, 1), 1);
    EXPECT_EQ(keepAlives(h, 2), 1);
    // A connection that keeps sending sends none.
    for (int i = 0; i < 20; ++i) {
      h.engine().SetIdle(0);
      h.net().AdvanceClock(milliseconds(c.firstAfterMs / 2));
    }
    EXPECT_EQ(keepAlives(h, 1), 0);
    EXPECT_EQ(keepAlives(h, 2), 10) << "the idle one: one each idle time (and a tenth at most)";
  }
}

}  // namespace
}  // namespace tolvane::testing
