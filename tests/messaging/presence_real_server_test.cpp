// Incoming messages, presence and user information on the frames a real
// OSCAR server sent.
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tolvane::messaging {
namespace {

using testing::EngineHarness;
using testing::FindFrame;

using Lines = std::vector<std::string>;

// The sign-on time TLV the server put in bob's user info (0x6B2AAA12).
constexpr std::int64_t kBobSignonTime = 0x6B2AAA12;

std::int64_t Now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

class RealServerPresence : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  Lines Deliver(const testing::CapturedFrame& f) {
    h.Deliver(1, f.bytes);
    return h.TakeEvents();
  }
  EngineHarness h;
};

TEST_F(RealServerPresence, ChannelOneMessage) {
  // The sender's block holds a status TLV of four zero bytes.
  EXPECT_EQ(Deliver(FindFrame("bos:bob", "alice sends bob a channel-1 message", codec::snac::kIncomingMessage)),
            (Lines{"IncomingIM\talice\t<HTML>hello bob</HTML>", "IncomingMessage\talice\thello bob\t0\ttyping"}));
}

TEST_F(RealServerPresence, BuddyUpdates) {
  struct Case {
    const char* context;
    codec::SnacId snac;
    Lines events;
  } cases[] = {
      {"bob signs on: alice sees him arrive", codec::snac::kBuddyArrived,
       {"BuddyUpdate\tbob\t1", "BuddyPresence\tbob\t1\t0\t"}},
      {"bob sets an away message", codec::snac::kBuddyArrived,
       {"BuddyUpdate\tbob\t3", "BuddyPresence\tbob\t3\t0\t"}},
      {"alice warns bob", codec::snac::kBuddyArrived, {"BuddyUpdate\tbob\t3", "BuddyPresence\tbob\t3\t0\t"}},
      {"bob signs off", codec::snac::kBuddyDeparted, {"BuddyUpdate\tbob\t2"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Deliver(FindFrame("bos:alice", c.context, c.snac)), c.events) << c.context;
}

TEST_F(RealServerPresence, UserInformationReplies) {
  const std::string profile = "<center><font face=verdana color=#004080>Tolvane</font></center>";
  const std::string caps =
      "094613424C7F11D18222444553540000, File Transfer, Direct IM, Buddy Icon, Add-Ins, File Sharing, "
      "Send BuddyList, 0946134E4C7F11D18222444553540000, Chat";
  struct Case {
    const char* context;
    std::string profile;
    std::string away;
  } cases[] = {
      {"alice asks for bob's profile", profile, ""},
      {"alice asks for bob's away message", "", ""},
      {"alice asks for bob's full information", profile, "gone fishing"},
  };
  for (const Case& c : cases) {
    const std::int64_t before = Now();
    const Lines events = Deliver(FindFrame("bos:alice", c.context, codec::snac::kUserInfo));
    const std::int64_t after = Now();
    ASSERT_EQ(events.size(), 2u) << c.context;
    const std::string prefix = "IncomingProfile\tbob\t" + c.profile + "\t" + c.away + "\t";
    ASSERT_EQ(events[0].rfind(prefix, 0), 0u) << events[0];
    const long long online = std::stoll(events[0].substr(prefix.size()));
    EXPECT_GE(online, std::max<std::int64_t>(0, before - kBobSignonTime)) << c.context;
    EXPECT_LE(online, std::max<std::int64_t>(0, after - kBobSignonTime)) << c.context;
    EXPECT_EQ(events[1], "IncomingCapabilities\tbob\t" + caps) << c.context;
  }
}

TEST_F(RealServerPresence, MessageToAUserWhoIsNotOnline) {
  EXPECT_EQ(Deliver(FindFrame("bos:alice", "a user who is not online", codec::snac::kIcbmError)),
            (Lines{"RequestError\t1\t4\t289865734\t4\tUser Not Online", "Error\tUser Not Online"}));
}

}  // namespace
}  // namespace tolvane::messaging
