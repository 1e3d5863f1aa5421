// A joined room's traffic on in-memory sockets: occupants, messages in and
// out.  The room connection is index 3.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "chat/chat_packets.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::chat {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::EngineHarness;
using testing::FindFrame;
using testing::Hex;
using testing::Snac;

constexpr int kRoom = 3;

// A user info block: name, warning level, TLV count, TLVs.
std::string UserBlock(const std::string& name, const std::string& tlvs = "", int count = 0) {
  return codec::PrefixByteLen(name) + Hex("00 00") + codec::IntToWord(count) + tlvs;
}

std::string ClassAndStatus() { return codec::MakeTLV(0x0001, Hex("00 10")) + codec::MakeTLV(0x0006, Hex("00 00 00 00")); }

class ChatRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Connect(1);
    h.Connect(kRoom);
  }
  EngineHarness h;
};

TEST_F(ChatRoom, CapturedOccupantListReportsEveryoneInOrder) {
  // What the server sent bob on joining: Al Ice was there already, then bob.
  h.Deliver(kRoom, FindFrame("chat", "bob: room service requested", codec::snac::kUsersJoined).bytes);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ChatUpdate\t3\tAl Ice\ttrue", "ChatUpdate\t3\tbob\ttrue"));
  h.Deliver(kRoom, FindFrame("chat", "bob leaves the room", codec::snac::kUsersLeft).bytes);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ChatUpdate\t3\tbob\tfalse"));
  EXPECT_THAT(h.TakeFrames(kRoom), IsEmpty());
}

struct OccupantCase {
  std::string name;
  codec::SnacId snac;
  std::string body;
  std::vector<std::string> events;
};

void PrintTo(const OccupantCase& c, std::ostream* os) { *os << c.name; }

class ChatOccupants : public ChatRoom, public ::testing::WithParamInterface<OccupantCase> {};

TEST_P(ChatOccupants, AreReportedBlockByBlock) {
  h.DeliverSnac(kRoom, Snac(GetParam().snac, GetParam().body));
  EXPECT_THAT(h.TakeEvents(), ElementsAreArray(GetParam().events));
  // A broken list must not disturb the next one.
  h.DeliverSnac(kRoom, Snac(codec::snac::kUsersJoined, UserBlock("next")));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ChatUpdate\t3\tnext\ttrue"));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChatOccupants,
    ::testing::Values(
        OccupantCase{"three entering, TLVs in the server's order", codec::snac::kUsersJoined,
                     UserBlock("amy", ClassAndStatus(), 2) + UserBlock("Big Bo") +
                         UserBlock("cy", codec::MakeTLV(0x0006, Hex("00 00 00 00")) + ClassAndStatus(), 3),
                     {"ChatUpdate\t3\tamy\ttrue", "ChatUpdate\t3\tBig Bo\ttrue", "ChatUpdate\t3\tcy\ttrue"}},
        OccupantCase{"two leaving", codec::snac::kUsersLeft, UserBlock("amy", ClassAndStatus(), 2) + UserBlock("cy"),
                     {"ChatUpdate\t3\tamy\tfalse", "ChatUpdate\t3\tcy\tfalse"}},
        OccupantCase{"empty list", codec::snac::kUsersJoined, "", {}},
        OccupantCase{"second block cut short: nobody is reported", codec::snac::kUsersJoined,
                     UserBlock("amy") + UserBlock("cy", codec::MakeTLV(0x0001, Hex("00 10")), 2), {}},
        OccupantCase{"trailing byte after the last block", codec::snac::kUsersLeft, UserBlock("amy") + Hex("07"), {}}),
    [](const ::testing::TestParamInfo<OccupantCase>& info) { return "case" + std::to_string(info.index); });

struct MessageCase {
  std::string name;
  std::string body;
  std::vector<std::string> events;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

std::string MessageInfo(const std::string& text) {
  return codec::MakeTLV(0x0005, codec::MakeTLV(0x0002, "us-ascii") + codec::MakeTLV(0x0003, "en") +
                                    codec::MakeTLV(0x0001, text));
}

std::string Sender(const std::string& name) { return codec::MakeTLV(0x0003, UserBlock(name, ClassAndStatus(), 2)); }

class ChatMessages : public ChatRoom, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ChatMessages, NameSenderAndText) {
  h.DeliverSnac(kRoom, Snac(codec::snac::kIncomingChatMessage, GetParam().body));
  EXPECT_THAT(h.TakeEvents(), ElementsAreArray(GetParam().events));
}

// The captured frame is read inside the test, so a missing fixture fails
// this test alone.
TEST_F(ChatRoom, CapturedRoomMessageNamesSenderAndText) {
  const std::string snac = FindFrame("chat", "bob says \"hi room\"", codec::snac::kIncomingChatMessage).snac();
  ASSERT_GT(snac.size(), 10u);
  h.DeliverSnac(kRoom, Snac(codec::snac::kIncomingChatMessage, snac.substr(10)));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingChatMessage\t3\tbob\thi room"));
}

const std::string kCookie = Hex("01 02 03 04 05 06 00 00");
const std::string kChannel = Hex("00 03");
const std::string kFlags = Hex("00 01 00 00");

INSTANTIATE_TEST_SUITE_P(
    Messages, ChatMessages,
    ::testing::Values(
        MessageCase{"cookie bytes that look like a message information TLV",
                    Hex("00 05 00 04 00 01 00 00") + kChannel + Sender("bob") + kFlags + MessageInfo("real text"),
                    {"IncomingChatMessage\t3\tbob\treal text"}},
        MessageCase{"sender's own TLVs look like text and message information",
                    kCookie + kChannel +
                        codec::MakeTLV(0x0003, UserBlock("amy", codec::MakeTLV(0x0005, codec::MakeTLV(0x0001, "no")) +
                                                                    codec::MakeTLV(0x0001, Hex("00 10")),
                                                         2)) +
                        kFlags + MessageInfo("yes"),
                    {"IncomingChatMessage\t3\tamy\tyes"}},
        MessageCase{"text first in the message information, flags before the sender",
                    kCookie + kChannel + kFlags + Sender("Al Ice") +
                        codec::MakeTLV(0x0005, codec::MakeTLV(0x0001, "hello all") + codec::MakeTLV(0x0002, "us-ascii")),
                    {"IncomingChatMessage\t3\tAl Ice\thello all"}},
        MessageCase{"no message information: empty text", kCookie + kChannel + Sender("bob") + kFlags,
                    {"IncomingChatMessage\t3\tbob\t"}},
        MessageCase{"message information without text: empty text",
                    kCookie + kChannel + Sender("bob") + codec::MakeTLV(0x0005, codec::MakeTLV(0x0003, "en")),
                    {"IncomingChatMessage\t3\tbob\t"}},
        MessageCase{"no sender: nothing", kCookie + kChannel + kFlags + MessageInfo("who?"), {}},
        MessageCase{"sender block cut short: nothing",
                    kCookie + kChannel + codec::MakeTLV(0x0003, UserBlock("bob", "", 1)) + MessageInfo("hi"), {}},
        MessageCase{"body shorter than cookie and channel: nothing", Hex("01 02 03 04 05 06 00 00 00"), {}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ChatRoom, SendChatMessageWritesOneMessageWithAFreshCookie) {
  h.engine().SendChatMessage(kRoom, "hello room");
  h.engine().SendChatMessage(kRoom, "again");
  const std::vector<testing::SentFrame> sent = h.TakeFrames(kRoom);
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::string> cookies;
  for (const testing::SentFrame& f : sent) {
    EXPECT_EQ(f.channel, 2);
    ASSERT_GE(f.data.size(), 18u);
    cookies.push_back(f.data.substr(10, 8));
    EXPECT_EQ(cookies.back().substr(6), std::string(2, '\0')) << "six random bytes, then 00 00";
  }
  EXPECT_EQ(codec::BinToHex(sent[0].data), codec::BinToHex(BuildChatMessage(cookies[0], "hello room")));
  EXPECT_EQ(codec::BinToHex(sent[1].data), codec::BinToHex(BuildChatMessage(cookies[1], "again")));
  EXPECT_NE(cookies[0], cookies[1]);
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

TEST_F(ChatRoom, SendChatMessageOnAConnectionThatIsNotUpIsDropped) {
  h.net().Create(4);  // exists, never connected
  h.engine().SendChatMessage(4, "hi");
  const std::vector<std::string> events = h.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("DataDropped\t4\t", 0), 0u) << events[0];
  EXPECT_THAT(h.TakeFrames(4), IsEmpty());
}

}  // namespace
}  // namespace tolvane::chat
