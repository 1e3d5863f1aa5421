// The whole join of a room on in-memory sockets, driven by the frames a real
// server sent: chat navigation rights, room creation, the room's own service
// connection, ChatJoined and the room table.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "chat/chat_packets.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::chat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::CapturedFrame;
using testing::EngineHarness;
using testing::FindFrame;
using testing::FindFrames;
using testing::Hex;

const std::string kNavContext = "alice: chat navigation service, rights and room creation";
const std::string kRoomContext = "alice: room service requested with the cookie from the creation reply";

const std::string kRateAck = Hex("00 01 00 08 00 00 00 00 00 08 00 01 00 02 00 03 00 04 00 05");
const std::string kServiceClientReady =
    Hex("00 01 00 02 00 00 00 00 00 02 00 01 00 04 00 10 08 E5 00 07 00 01 00 10 08 E5");

std::string Hexed(const std::vector<std::string>& snacs) {
  std::string out;
  for (const std::string& s : snacs) out += codec::BinToHex(s) + "\n";
  return out;
}

class ChatJoin : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }

  // Events other than the connects the test itself completes.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (std::string& e : h.TakeEvents())
      if (e.rfind("ConnectionEstablished\t", 0) != 0) out.push_back(std::move(e));
    return out;
  }

  // The main connection's redirect for the navigation or the room service;
  // returns the index of the socket it created.
  int Redirect(const std::string& context) {
    h.Deliver(1, FindFrame("bos:alice", context, codec::snac::kServiceRedirect).bytes);
    h.TakeFrames(1);
    int index = 1000;
    while (index > 1 && h.net().At(index) == nullptr) --index;
    EXPECT_GT(index, 1) << "the redirect opened no connection";
    return index;
  }

  // Connects the new service connection and runs it up to, not including,
  // the rates (greeting, 01,03, 01,18 as captured).
  void UpToRates(int index, const std::string& connection, const std::string& context) {
    h.net().CompleteConnect(index);
    for (const CapturedFrame& f : FindFrames(connection, context)) {
      if (f.IsSnac(codec::snac::kRateInfo)) break;
      h.Deliver(index, f.bytes);
    }
    h.TakeFrames(index);
    Events();
  }

  void Rates(int index, const std::string& connection, const std::string& context) {
    h.Deliver(index, FindFrame(connection, context, codec::snac::kRateInfo).bytes);
  }

  std::vector<CapturedFrame> NavigationInfo() { return FindFrames("chatnav", kNavContext, codec::snac::kChatNavInfo); }

  // JoinChat and the navigation connection up to the room request; returns
  // the navigation index.
  int UpToRoomRequest(const std::string& room, int exchange) {
    h.engine().JoinChat(room, exchange);
    const int nav = Redirect(kNavContext);
    UpToRates(nav, "chatnav", kNavContext);
    Rates(nav, "chatnav", kNavContext);
    for (const CapturedFrame& f : NavigationInfo()) h.Deliver(nav, f.bytes);
    h.TakeFrames(nav);
    return nav;
  }

  // The room connection opened by the second redirect, set up to its rates.
  int RoomConnection() {
    const int room = Redirect(kRoomContext);
    UpToRates(room, "chat", kRoomContext);
    Rates(room, "chat", kRoomContext);
    return room;
  }

  EngineHarness h;
};

TEST_F(ChatJoin, JoinsTheRoomByTheCookieOfTheCreationReply) {
  h.engine().JoinChat("Lobby", 4);
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(Hex("00 01 00 04 00 00 00 00 00 00 00 0D")));

  const int nav = Redirect(kNavContext);
  EXPECT_EQ(nav, 2);
  UpToRates(nav, "chatnav", kNavContext);
  Rates(nav, "chatnav", kNavContext);
  EXPECT_EQ(Hexed(h.TakeSnacs(nav)), Hexed({kRateAck, BuildChatNavRightsRequest()}))
      << "the navigation connection gets no service client ready";

  const std::vector<CapturedFrame> info = NavigationInfo();
  ASSERT_EQ(info.size(), 2u);
  h.Deliver(nav, info[0].bytes);  // rights
  EXPECT_EQ(Hexed(h.TakeSnacs(nav)), Hexed({BuildChatNavClientReady(), BuildCreateRoom("Lobby", 4)}));
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());

  h.Deliver(nav, info[1].bytes);  // the room created: exchange 4, cookie "4-0-Lobby", instance 0
  const std::vector<testing::SentFrame> request = h.TakeFrames(1);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0].channel, 2);
  EXPECT_EQ(codec::BinToHex(request[0].data),
            codec::BinToHex(Hex("00 01 00 04 00 00 00 04 00 04 00 0E 00 01 00 0E 00 04 09") + "4-0-Lobby" +
                            Hex("00 00")));
  EXPECT_THAT(h.TakeFrames(nav), IsEmpty());
  EXPECT_THAT(Events(), IsEmpty());

  const int room = RoomConnection();
  EXPECT_EQ(room, 3);
  EXPECT_EQ(Hexed(h.TakeSnacs(room)), Hexed({kRateAck, kServiceClientReady}));
  EXPECT_THAT(Events(), ElementsAre("ChatJoined\tLobby\t4\t3"));
  EXPECT_EQ(h.engine().LastChatID(), 3);
  EXPECT_EQ(h.engine().GetChatID("lobby"), 3);
  EXPECT_EQ(h.engine().GetChatID("Den"), 0);

  // The server's occupant list and its room information (which is ignored).
  h.Deliver(room, FindFrame("chat", kRoomContext, codec::snac::kUsersJoined).bytes);
  h.Deliver(room, FindFrame("chat", kRoomContext, codec::snac::kRoomInfo).bytes);
  EXPECT_THAT(Events(), ElementsAre("ChatUpdate\t3\tAl Ice\ttrue"));
  EXPECT_THAT(h.TakeFrames(room), IsEmpty());
  EXPECT_NE(h.net().At(nav), nullptr) << "the navigation connection stays open";
}

// The room request for creation replies that name the room differently, or
// not at all.  The body follows the reply's SNAC header.
struct CreationReplyCase {
  std::string name;
  std::string body;
  std::string expectedRequestValue;  // TLV 0x0001 of the room request
};

void PrintTo(const CreationReplyCase& c, std::ostream* os) { *os << c.name; }

std::string RoomInfo(const std::string& exchange, const std::string& cookie, const std::string& instance,
                     const std::string& detailTlvs, int tlvCount) {
  return codec::MakeTLV(0x0004, Hex(exchange) + codec::PrefixByteLen(cookie) + Hex(instance) + Hex("02") +
                                    codec::IntToWord(tlvCount) + detailTlvs);
}

// The exchange information of the captured rights reply: it holds bytes
// that look like a TLV 0x0004 ("00 04 00 09 ...").
std::string ExchangeInfo() {
  return Hex("00 03 00 44 00 04 00 09 00 03 00 01 0a 00 02 00 02 00 10 00 04 00 02 00 64 00 c9 00 02 00 0f 00 "
             "d5 00 01 02 00 d6 00 08 75 73 2d 61 73 63 69 69 00 d7 00 02 65 6e 00 d8 00 08 75 73 2d 61 73 63 69 "
             "69 00 d9 00 02 65 6e");
}

class ChatCreationReply : public ChatJoin, public ::testing::WithParamInterface<CreationReplyCase> {};

TEST_P(ChatCreationReply, DecidesTheRoomRequest) {
  h.engine().JoinChat("Lobby", 4);
  const int nav = Redirect(kNavContext);
  UpToRates(nav, "chatnav", kNavContext);
  Rates(nav, "chatnav", kNavContext);
  h.Deliver(nav, NavigationInfo()[0].bytes);
  h.TakeFrames(nav);

  h.DeliverSnac(nav, testing::Snac(codec::snac::kChatNavInfo, GetParam().body));
  const std::vector<std::string> sent = h.TakeSnacs(1);
  if (GetParam().expectedRequestValue.empty()) {
    EXPECT_THAT(sent, IsEmpty()) << "no room is asked for";
    return;
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(codec::BinToHex(sent[0]),
            codec::BinToHex(Hex("00 01 00 04 00 00 00 04 00 04 00 0E") +
                            codec::MakeTLV(0x0001, GetParam().expectedRequestValue)));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChatCreationReply,
    ::testing::Values(
        CreationReplyCase{"no room information: the cookie text is built", Hex("00 02 00 01 0A"),
                          Hex("00 04 16") + "!aol://2719:10-4-Lobby" + Hex("00 00")},
        CreationReplyCase{"empty reply: the cookie text is built", "",
                          Hex("00 04 16") + "!aol://2719:10-4-Lobby" + Hex("00 00")},
        CreationReplyCase{"room information after exchange information: exchange, cookie and instance taken",
                          ExchangeInfo() +
                              RoomInfo("00 05", "5-7-Den", "00 07", codec::MakeTLV(0x00D3, "Den"), 1),
                          Hex("00 05 07") + "5-7-Den" + Hex("00 07")},
        CreationReplyCase{"cookie bytes that look like TLVs",
                          RoomInfo("00 04", Hex("00 04 00 01 00 03 00 00"), "01 02", "", 0),
                          Hex("00 04 08 00 04 00 01 00 03 00 00 01 02")},
        CreationReplyCase{"room information cut short: nothing is asked for",
                          RoomInfo("00 04", "4-0-Lobby", "00 00", codec::MakeTLV(0x00D3, "Lobby"), 2), ""},
        CreationReplyCase{"room information ending inside the cookie",
                          Hex("00 04 00 05 00 04 09 34 2D"), ""}),
    [](const ::testing::TestParamInfo<CreationReplyCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ChatJoin, ARoomNameWithAColonIsCreatedAndJoinedUnderThatName) {
  h.engine().JoinChat("Time: the room", 4);
  const int nav = Redirect(kNavContext);
  UpToRates(nav, "chatnav", kNavContext);
  Rates(nav, "chatnav", kNavContext);
  h.TakeFrames(nav);
  h.Deliver(nav, NavigationInfo()[0].bytes);
  EXPECT_EQ(Hexed(h.TakeSnacs(nav)), Hexed({BuildChatNavClientReady(), BuildCreateRoom("Time: the room", 4)}));
  h.Deliver(nav, NavigationInfo()[1].bytes);
  EXPECT_THAT(h.TakeSnacs(1), ::testing::SizeIs(1)) << "the room is asked for";
  const int room = RoomConnection();
  EXPECT_THAT(Events(), ElementsAre("ChatJoined\tTime: the room\t4\t" + std::to_string(room)));
  EXPECT_EQ(h.engine().GetChatID("Time: the room"), room);
}

TEST_F(ChatJoin, AnotherSocketBetweenTheRedirectsMeansNoChatJoined) {
  UpToRoomRequest("Lobby", 4);
  h.Connect(3);  // say a direct IM connection opens first
  const int room = RoomConnection();
  EXPECT_EQ(room, 4);
  EXPECT_EQ(Hexed(h.TakeSnacs(room)), Hexed({kRateAck, kServiceClientReady})) << "set-up completes";
  EXPECT_THAT(Events(), IsEmpty());
  EXPECT_EQ(h.engine().LastChatID(), 0);
  EXPECT_EQ(h.engine().GetChatID("Lobby"), 0);
}

// Reads LastChatID from inside ChatJoined.
class LastIdProbe : public TolvaneEvents {
 public:
  Tolvane* engine = nullptr;
  std::vector<std::string> seen;
  void ChatJoined(const std::string& room, int exchange, int id) override {
    seen.push_back(room + " " + std::to_string(exchange) + " " + std::to_string(id) + " last " +
                   std::to_string(engine->LastChatID()) + " table " + std::to_string(engine->GetChatID(room)));
  }
};

TEST_F(ChatJoin, ChatJoinedSeesThePreviousRoomAsTheLastOne) {
  LastIdProbe probe;
  probe.engine = &h.engine();
  h.engine().SetEvents(&probe);
  UpToRoomRequest("Lobby", 4);
  EXPECT_EQ(RoomConnection(), 3);
  UpToRoomRequest("Den", 4);
  EXPECT_EQ(RoomConnection(), 5);
  EXPECT_THAT(probe.seen, ElementsAre("Lobby 4 3 last 0 table 0", "Den 4 5 last 3 table 0"));
  EXPECT_EQ(h.engine().LastChatID(), 5);
  EXPECT_EQ(h.engine().GetChatID("den"), 5);
  EXPECT_EQ(h.engine().GetChatID("LOBBY"), 3);
}

TEST_F(ChatJoin, LeavingClosesTheRoomAndKeepsItsTableEntry) {
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  Events();
  UpToRoomRequest("Lobby", 4);
  const int room = RoomConnection();
  h.TakeFrames(room);
  Events();

  h.engine().LeaveChat(room);
  const std::vector<testing::SentFrame> sent = h.TakeFrames(room);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].channel, 4);
  EXPECT_EQ(sent[0].data, "");
  EXPECT_EQ(h.net().At(room), nullptr);
  EXPECT_THAT(Events(), ElementsAre("ChatLeft\t3\talice"));
  EXPECT_THAT(h.TakeFrames(1), IsEmpty()) << "nothing goes to the server";
  EXPECT_EQ(h.engine().GetChatID("Lobby"), room);
  EXPECT_EQ(h.engine().LastChatID(), room);

  h.engine().LeaveChat(1000);  // no connection there, no room either
  EXPECT_THAT(Events(), ElementsAre("ChatLeft\t1000\talice"));
}

TEST_F(ChatJoin, LogOffForgetsEveryRoom) {
  UpToRoomRequest("Lobby", 4);
  ASSERT_EQ(RoomConnection(), 3);
  ASSERT_EQ(h.engine().GetChatID("Lobby"), 3);
  h.engine().LogOff();
  EXPECT_EQ(h.engine().LastChatID(), 0);
  EXPECT_EQ(h.engine().GetChatID("Lobby"), 0);
}

TEST_F(ChatJoin, ExchangeOutsideAWordIsRefusedBeforeAnythingIsSent) {
  EXPECT_THROW(h.engine().JoinChat("Lobby", 65536), std::out_of_range);
  EXPECT_THROW(h.engine().JoinChat("Lobby", -1), std::out_of_range);
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

}  // namespace
}  // namespace tolvane::chat
