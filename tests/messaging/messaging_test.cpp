// The messaging commands as the host calls them: one SNAC each on the main
// service connection, channel 2.
#include "messaging/messaging_packets.hpp"

#include "support/engine_harness.hpp"

#include <tolvane/event_lines.hpp>

#include <gtest/gtest.h>

namespace tolvane::messaging {
namespace {

using testing::EngineHarness;
using testing::Hex;

TEST(MessagingCommands, EachMethodSendsItsPacketOnTheMainConnection) {
  EngineHarness h;
  h.Connect(1);
  Tolvane& e = h.engine();
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string want;
  } cases[] = {
      {"GetProfile", [&] { e.GetProfile("bob", 3); }, BuildUserInfoRequest("bob", 3)},
      {"GetFullInfo", [&] { e.GetFullInfo("bob"); }, Hex("00 02 00 15 00 00 21 6E 00 15 00 00 00 07 03") + "bob"},
      {"WarnUser", [&] { e.WarnUser("bob", true); }, BuildWarning("bob", true)},
      {"SetIdle", [&] { e.SetIdle(2); }, BuildIdle(2)},
      {"SetTyping", [&] { e.SetTyping("bob", 1); }, BuildTyping("bob", 1)},
      {"SetAway", [&] { e.SetAway("out"); }, BuildAway("out")},
      {"ReturnFromAway", [&] { e.ReturnFromAway(); }, BuildAway("")},
      {"SetProfile", [&] { e.SetProfile("me"); }, BuildProfile("me", false)},
      {"SetGhostStatus", [&] { e.SetGhostStatus(true); }, BuildGhostStatus(true)},
  };
  int sequence = 0;
  for (const Case& c : cases) {
    c.call();
    const auto frames = h.TakeFrames(1);
    ASSERT_EQ(frames.size(), 1u) << c.what;
    EXPECT_EQ(frames[0].channel, 2) << c.what;
    EXPECT_EQ(frames[0].sequence, ++sequence) << c.what;
    EXPECT_EQ(frames[0].data, c.want) << c.what;
  }
  EXPECT_TRUE(h.TakeEvents().empty());
}

TEST(MessagingCommands, MessagesCarryFreshCookiesAndLeaveLastMessageCookie) {
  EngineHarness h;
  h.Connect(1);
  h.engine().LastMessageCookie("kept");
  h.engine().SendICBMMessage("bob", "hi");
  h.engine().SendICBMMessage("bob", "hi");
  h.engine().SendIconRequest("bob");
  h.engine().SendAIMExpression("bob", "x", "m");
  const auto snacs = h.TakeSnacs(1);
  ASSERT_EQ(snacs.size(), 4u);
  const std::string c1 = snacs[0].substr(10, 8), c2 = snacs[1].substr(10, 8);
  EXPECT_NE(c1, c2);
  for (const std::string& c : {c1, c2}) EXPECT_EQ(c.substr(6), Hex("00 00"));
  EXPECT_EQ(snacs[0], BuildInstantMessage(c1, "bob", "hi"));
  EXPECT_EQ(snacs[1], BuildInstantMessage(c2, "bob", "hi"));
  EXPECT_EQ(snacs[2], BuildIconRequest(snacs[2].substr(10, 8), "bob", ""));
  EXPECT_EQ(snacs[3], BuildAimExpression(snacs[3].substr(10, 8), "bob", "x", "m"));
  EXPECT_EQ(h.engine().LastMessageCookie(), "kept");
}

TEST(MessagingCommands, SetProfileAnnouncesSecurityWhenSecureIdIsSet) {
  EngineHarness h;
  h.Connect(1);
  h.engine().SecureID(true);
  h.engine().SetProfile("p");
  const auto snacs = h.TakeSnacs(1);
  ASSERT_EQ(snacs.size(), 1u);
  EXPECT_EQ(snacs[0], BuildProfile("p", true));
  EXPECT_EQ(snacs[0].size(), 10u + 37u + 5u + 4u + 208u);
}

TEST(MessagingCommands, NotConnectedRaisesDataDroppedWithThePacket) {
  EngineHarness h;
  h.engine().WarnUser("bob", false);
  EXPECT_EQ(h.TakeEvents(),
            std::vector<std::string>{"DataDropped\t1\t" + EscapeBytes(BuildWarning("bob", false))});
  EXPECT_TRUE(h.TakeFrames(1).empty());
}

TEST(MessagingCommands, AFailingBuilderSendsNothing) {
  EngineHarness h;
  h.Connect(1);
  EXPECT_THROW(h.engine().SendICBMMessage(std::string(256, 'n'), "hi"), std::out_of_range);
  EXPECT_THROW(h.engine().SetIdle(40000000), std::overflow_error);
  EXPECT_THROW(h.engine().SetTyping("bob", -1), std::out_of_range);
  EXPECT_TRUE(h.TakeFrames(1).empty());
  EXPECT_TRUE(h.TakeEvents().empty());
}

}  // namespace
}  // namespace tolvane::messaging
