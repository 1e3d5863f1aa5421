// The chat room service on the loopback server, over real TCP: joining
// with the cookie of the creation reply, who is told about whom, message
// relay, leaving, refused joins and rooms that go when empty -- in the
// layouts a real server used.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "testserver/chat_rooms.hpp"
#include "testserver/chat_test_fixture.hpp"
#include "testserver/server.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace tolvane::testserver::chattest {
namespace {

using tolvane::testing::Hex;

using RoomTest = ChatServerTest;

// Has to equal the cookie in the captured "hi room" message, because
// MessageIsRelayedAsTheRealServerDoes compares whole bodies and swaps only the sender's block.
const std::string kCookie = Hex("01 02 03 04 05 06 00 00");

// A relayed message, read field by field.
struct Relay {
  std::string cookie;
  std::uint16_t channel = 0;
  std::vector<std::uint16_t> types;
  std::string senderBlock;
  std::string sender;
  std::string text;
};

// A body is an eight-byte cookie, the channel word and then TLVs. The sender's info block is TLV
// 0x0003; the text sits one level down, as TLV 0x0001 inside TLV 0x0005. The raw block is kept
// beside the parsed name so that a test can compare it byte for byte.
Relay ReadRelay(const std::string& body) {
  codec::ByteReader r(body);
  Relay out;
  out.cookie = std::string(r.Bytes(8));
  out.channel = r.U16();
  const codec::TlvChain tlvs = codec::TlvChain::Read(r.Rest(), codec::TlvRule::kLenient);
  for (const codec::Tlv& t : tlvs.Items()) out.types.push_back(t.type);
  out.senderBlock = tlvs.Value(0x0003);
  codec::ByteReader block(out.senderBlock);
  out.sender = codec::ReadUserInfo(block).screenName;
  out.text = codec::TlvChain::Read(tlvs.Value(0x0005), codec::TlvRule::kLenient).Value(0x0001);
  return out;
}

// The same relay with the sender's info block swapped for another one.
std::string WithSenderBlock(const std::string& body, const std::string& block) {
  codec::ByteReader r(body);
  // Ten bytes: the cookie (8) and the channel (2). The TLVs are then written again in the order
  // read, so a comparison of the result still notices a changed order or a TLV too many.
  std::string out(r.Bytes(10));
  const codec::TlvChain tlvs = codec::TlvChain::Read(r.Rest(), codec::TlvRule::kLenient);
  for (const codec::Tlv& t : tlvs.Items()) {
    out += codec::MakeTLV(t.type, t.type == 0x0003 ? std::string_view(block) : t.value);
  }
  return out;
}

// Two users seated in one room, Al Ice first and bob second, with bob's arrival already taken from
// Al Ice's queue. A failed ASSERT in SetUp keeps the test body from running, so the tests use the
// seats without checking them.
class TwoInRoom : public RoomTest {
 protected:
  void SetUp() override {
    alice = SignOn("Al Ice");
    bob = SignOn("bob");
    ASSERT_TRUE(alice && bob);
    room = MakeRoom(*alice, 4, "Lobby");
    ASSERT_TRUE(room);
    aliceSeat = Join(*alice, *room);
    ASSERT_TRUE(aliceSeat);
    // bob finds the room through his own navigation connection, as a
    // client does that only knows its name.
    auto found = MakeRoom(*bob, 4, "Lobby");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->cookie, room->cookie);
    bobSeat = Join(*bob, *found);
    ASSERT_TRUE(bobSeat);
    // Taken out here so that a later look at alice's queue finds only what a test caused.
    auto arrival = aliceSeat->connection->PickSnac(codec::snac::kUsersJoined);
    ASSERT_TRUE(arrival);
    bobBlock = arrival->body;
  }

  RawClient& AliceRoom() { return *aliceSeat->connection; }
  RawClient& BobRoom() { return *bobSeat->connection; }

  std::unique_ptr<TestUser> alice, bob;
  std::optional<RoomInfo> room;
  std::optional<Seat> aliceSeat, bobSeat;
  std::string bobBlock;  // as alice was told of him
};

// Asks for the room service by hand first to look at the redirect, then joins. Only the TLV types
// of the redirect are compared with the capture, since the values differ from server to server.
TEST_F(RoomTest, JoiningWithTheCookieOfTheCreationReply) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto room = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(room);

  auto reply = alice->RequestService(0x000E, room->RequestTlv());
  ASSERT_TRUE(reply.redirect) << "error " << reply.error;
  EXPECT_EQ(reply.redirect->family, 0x000E);
  EXPECT_EQ(reply.redirect->tlvTypes,
            TlvTypes(Body(CapturedSnac("bos:alice", "room service", codec::snac::kServiceRedirect))));

  auto seat = Join(*alice, *room);
  ASSERT_TRUE(seat);
  EXPECT_EQ(codec::BinToHex(seat->familyList),
            codec::BinToHex(Body(CapturedSnac("chat", "alice: room service", codec::snac::kServerReady))));
  EXPECT_EQ(seat->occupants, std::vector<std::string>{"Al Ice"});
  EXPECT_EQ(seat->order, (std::vector<std::uint16_t>{0x0003, 0x0002})) << "0E,03 comes before 0E,02";
  // 0E,02 describes the room as the creation reply did.
  ASSERT_TRUE(seat->room);
  EXPECT_EQ(seat->room->exchange, room->exchange);
  EXPECT_EQ(seat->room->cookie, room->cookie);
  EXPECT_EQ(seat->room->instance, room->instance);
  EXPECT_EQ(seat->room->detail, room->detail);
  EXPECT_EQ(seat->room->tlvs, room->tlvs);
}

TEST_F(TwoInRoom, EachSeesTheOther) {
  // The joiner gets everyone already seated and himself, in one SNAC, as
  // the real server sent it to bob.
  const std::string real = Body(CapturedSnac("chat", "bob: room service", codec::snac::kUsersJoined, 0));
  ASSERT_EQ(ScreenNames(real), (std::vector<std::string>{"Al Ice", "bob"}));
  EXPECT_EQ(bobSeat->occupants, (std::vector<std::string>{"Al Ice", "bob"}));
  EXPECT_EQ(bobSeat->order, (std::vector<std::uint16_t>{0x0003, 0x0002}));
  // Those already there get the joiner's block alone, the same bytes.
  EXPECT_EQ(ScreenNames(bobBlock), std::vector<std::string>{"bob"});
  // With A for alice's block and B for bob's, bob's list must be A followed by B: its tail, as
  // long as B, equals what alice was told, and its head, as long as A, equals alice's own first
  // list.
  EXPECT_EQ(bobSeat->occupantBlocks.substr(bobSeat->occupantBlocks.size() - bobBlock.size()), bobBlock);
  EXPECT_EQ(aliceSeat->occupantBlocks, bobSeat->occupantBlocks.substr(0, aliceSeat->occupantBlocks.size()));
  // Nobody is told twice.
  ASSERT_TRUE(AliceRoom().Sync());
  // Both connections are synced before the queues are read, so that a second notice still on its
  // way would be seen.
  ASSERT_TRUE(BobRoom().Sync());
  for (RawClient* c : {&AliceRoom(), &BobRoom()}) {
    for (const ReceivedSnac& s : c->QueuedSnacs()) EXPECT_NE(s.family, 0x000E) << "subtype " << s.subtype;
  }
}

TEST_F(TwoInRoom, MessageIsRelayedAsTheRealServerDoes) {
  // MessageBody asks for the sender's own copy unless its last argument is false, so bob gets one
  // as well; both copies must be the same bytes.
  ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, MessageBody(kCookie, "hi room")));
  auto toAlice = AliceRoom().PickSnac(codec::snac::kIncomingChatMessage);
  auto reflected = BobRoom().PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(toAlice && reflected);
  EXPECT_EQ(codec::BinToHex(reflected->body), codec::BinToHex(toAlice->body));

  const Relay relay = ReadRelay(toAlice->body);
  EXPECT_EQ(relay.sender, "bob");
  EXPECT_EQ(relay.senderBlock, bobBlock);
  EXPECT_EQ(relay.text, "hi room");
  // Byte for byte what the real server relayed, but for the sender's info
  // block (sign-on time and the like are this server's own).
  const auto real = CapturedSnac("chat", "bob says \"hi room\"", codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(real);
  const std::string realBody = Body(real);
  EXPECT_EQ(codec::BinToHex(WithSenderBlock(toAlice->body, ReadRelay(realBody).senderBlock)),
            codec::BinToHex(realBody));
}

// The text is 17 bytes long, so neither a conversion by 16-bit units nor a C string would bring it
// through whole.
TEST_F(TwoInRoom, CharsetAndTextBytesAreRelayedUntouched) {
  // UCS-2BE "h\u00e9 \u2713 " and a surrogate pair, a NUL and an odd last
  // byte included: nothing in the relay may read, trim or convert them.
  const std::string text = Hex("00 68 00 E9 00 20 27 13 00 20 D8 3D DE 00 00 00 41");
  const std::string information = codec::MakeTLV(0x0002, "unicode-2-0") + codec::MakeTLV(0x0003, "en") +
                                  codec::MakeTLV(0x0001, text);
  const std::string body =
      kCookie + codec::IntToWord(3) + codec::MakeTLV(0x0001, "") + codec::MakeTLV(0x0005, information);
  ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, body));
  auto toAlice = AliceRoom().PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(toAlice);
  codec::ByteReader r(toAlice->body);
  r.Skip(10);
  const codec::TlvChain tlvs = codec::TlvChain::Read(r.Rest(), codec::TlvRule::kLenient);
  EXPECT_EQ(codec::BinToHex(tlvs.Value(0x0005)), codec::BinToHex(information));
  EXPECT_EQ(codec::BinToHex(ReadRelay(toAlice->body).text), codec::BinToHex(text));
}

// Shows that something is not sent without waiting for a timeout: bob's first copy being "second"
// means "first" never came back, since it would have arrived ahead.
TEST_F(TwoInRoom, SenderGetsHisMessageBackOnlyWhenHeAsks) {
  ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, MessageBody(kCookie, "first", false)));
  ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, MessageBody(kCookie, "second", true)));
  auto a1 = AliceRoom().PickSnac(codec::snac::kIncomingChatMessage);
  auto a2 = AliceRoom().PickSnac(codec::snac::kIncomingChatMessage);
  auto b1 = BobRoom().PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(a1 && a2 && b1);
  EXPECT_EQ(ReadRelay(a1->body).text, "first");
  EXPECT_EQ(ReadRelay(a2->body).text, "second");
  EXPECT_EQ(ReadRelay(b1->body).text, "second");
}

// A body whose cookie and channel can be read but which lacks TLV 0x0005 is answered with an
// error, unlike the bodies of MalformedRoomTrafficIsDropped. The error carries the request id
// (0x77) and the code 0x000E.
TEST_F(TwoInRoom, MessageWithoutMessageInformationIsRefused) {
  const std::string bare = kCookie + codec::IntToWord(3) + codec::MakeTLV(0x0001, "") + codec::MakeTLV(0x0006, "");
  ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, bare, 0x77));
  auto error = BobRoom().PickSnac(codec::snac::kChatError);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->requestId, 0x77u);
  EXPECT_EQ(codec::WordToInt(error->body), 0x000E);
  ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, MessageBody(kCookie, "after")));
  // As messages keep their order, "after" being the first to reach alice proves the refused one
  // was not relayed.
  auto relayed = AliceRoom().PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(relayed);
  EXPECT_EQ(ReadRelay(relayed->body).text, "after") << "the refused message went out";
}

// Cuts the fixed part short: 3 of the 8 cookie bytes, then the cookie without the channel, then
// nothing. Sync after each shows the connection lives on, and the last message, the first alice
// gets, shows that none of the three was relayed.
TEST_F(TwoInRoom, MalformedRoomTrafficIsDropped) {
  const std::string good = MessageBody(kCookie, "x");
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"message cut inside the cookie", kCookie.substr(0, 3)},
      {"message without its channel", kCookie},
      {"empty message", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, c.body));
    ASSERT_TRUE(BobRoom().Sync()) << "the connection did not go on";
  }
  ASSERT_TRUE(BobRoom().SendSnac(codec::snac::kSendChatMessage, MessageBody(kCookie, "still here")));
  auto relayed = AliceRoom().PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(relayed);
  EXPECT_EQ(ReadRelay(relayed->body).text, "still here");
}

// Alice must be told of the leaving with the same block that told her of the arrival. The room
// lasts while she is seated and goes with her, the last one: the count falls from 1 to 0.
TEST_F(TwoInRoom, LeavingByClosingTheRoomConnection) {
  ASSERT_TRUE(BobRoom().Leave());
  auto left = AliceRoom().PickSnac(codec::snac::kUsersLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(codec::BinToHex(left->body), codec::BinToHex(bobBlock));
  // The layout of the real server's 0E,04: the leaver's block alone.
  const std::string real = Body(CapturedSnac("chat", "bob leaves", codec::snac::kUsersLeft));
  EXPECT_EQ(ScreenNames(real), std::vector<std::string>{"bob"});
  EXPECT_EQ(RoomCount(), 1u);

  ASSERT_TRUE(AliceRoom().Leave());
  EXPECT_EQ(RoomCount(), 0u);
}

// Only bob's main connection is closed by the test; the server has to end the room connection and
// tell alice by itself.
TEST_F(TwoInRoom, SigningOffLeavesTheRoom) {
  ASSERT_TRUE(bob->Bos().Leave());
  EXPECT_TRUE(BobRoom().WaitClosed()) << "the server closes the room connection of a user who signed off";
  auto left = AliceRoom().PickSnac(codec::snac::kUsersLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(ScreenNames(left->body), std::vector<std::string>{"bob"});
}

// A second join by the same user replaces his seat instead of adding one: the list still has two
// names, the old connection is closed and alice hears nothing of it.
TEST_F(TwoInRoom, JoiningAgainTakesTheEarlierSeat) {
  auto again = Join(*bob, *room);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->occupants, (std::vector<std::string>{"Al Ice", "bob"}));
  EXPECT_TRUE(BobRoom().WaitClosed()) << "the earlier connection is closed";
  // For alice nobody came or went: nothing arrives ahead of bob's message.
  ASSERT_TRUE(again->connection->SendSnac(codec::snac::kSendChatMessage, MessageBody(kCookie, "back")));
  auto relayed = AliceRoom().PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(relayed);
  EXPECT_EQ(ReadRelay(relayed->body).text, "back");
  for (const ReceivedSnac& s : AliceRoom().QueuedSnacs()) EXPECT_NE(s.family, 0x000E) << "subtype " << s.subtype;
  auto echo = again->connection->PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(echo) << "the new connection has the seat";
}

// The cases change the exchange, cookie or instance of a key, or leave the key out: all three
// parts must match a live room, the cookie letter for letter. Each refusal gives code 0x0005 and
// no redirect.
TEST_F(RoomTest, JoinsNamingNoLiveRoomAreRefused) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto room = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(room);
  auto key = [](std::uint16_t exchange, const std::string& cookie, std::uint16_t instance) {
    return codec::MakeTLV(0x0001, codec::IntToWord(exchange) + codec::PrefixByteLen(cookie) + codec::IntToWord(instance));
  };
  std::string upper = room->cookie;
  // The cast keeps toupper within its range, which excludes negative values other than EOF. The
  // case tells something only while the cookie holds a lower-case letter.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    std::string tlvs;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"the cookie text a client builds itself", key(4, "!aol://2719:10-4-Lobby", 0), 0x0005},
      {"the room's cookie on another exchange", key(5, room->cookie, room->instance), 0x0005},
      {"the room's cookie with another instance", key(4, room->cookie, 0xFFFF), 0x0005},
      {"the room's cookie in other letters", key(4, upper, room->instance), 0x0005},
      {"no room TLV", "", 0x0005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = alice->RequestService(0x000E, c.tlvs);
    EXPECT_FALSE(reply.redirect);
    EXPECT_EQ(reply.error, c.code);
  }
  // A room TLV cut short is dropped without an answer.
  ASSERT_TRUE(alice->Bos().SendSnac(codec::snac::kServiceRequest,
                                    codec::IntToWord(0x000E) + codec::MakeTLV(0x0001, Hex("00 04 09 34"))));
  // The TLV above names exchange 4 and a cookie of 9 bytes and then ends after one (0x34). Sync
  // must come before the queue is read, so that an answer would already be there.
  ASSERT_TRUE(alice->Bos().Sync());
  for (const ReceivedSnac& s : alice->Bos().QueuedSnacs()) {
    EXPECT_FALSE(s.Id() == codec::snac::kGenericError || s.Id() == codec::snac::kServiceRedirect)
        << "subtype " << s.subtype;
  }
  EXPECT_TRUE(Join(*alice, *room)) << "the real cookie still works";
}

// Lowers the room's maximum to 2 from inside the server, fills both places and follows a third
// user being refused by the navigation service and by the main service, both times with 0x000D,
// until a place comes free.
TEST_F(RoomTest, AFullRoomRefusesNewcomersWithCode0D) {
  auto alice = SignOn("Al Ice");
  auto bob = SignOn("bob");
  auto carol = SignOn("carol");
  ASSERT_TRUE(alice && bob && carol);
  auto room = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(room);
  server_->Run([&](Server& s) {
    // The room must exist by now, as Find's result is used directly. The limit is set ahead of the
    // first join so that alice's description already carries it.
    ChatRooms::Of(s.GetWorld()).Find(RoomKey{room->exchange, room->cookie, room->instance})->maxOccupants = 2;
  });
  auto aliceSeat = Join(*alice, *room);
  ASSERT_TRUE(aliceSeat);
  EXPECT_EQ(aliceSeat->room->Value(0x00D2), codec::IntToWord(2)) << "the room tells its maximum";
  auto bobNav = OpenNavigation(*bob);
  ASSERT_TRUE(bobNav);
  ASSERT_TRUE(CreateRoom(*bobNav, 4, "lobby")) << "the second place is free";
  auto bobSeat = Join(*bob, *room);
  ASSERT_TRUE(bobSeat);

  // Both places taken: carol is refused on the way in, by the navigation
  // (0D,01) and by the room service request (01,01).
  auto carolNav = OpenNavigation(*carol);
  ASSERT_TRUE(carolNav);
  ASSERT_TRUE(carolNav->SendSnac(codec::snac::kCreateRoom, CreateRoomBody(4, "Lobby")));
  auto refused = carolNav->PickSnac(codec::snac::kChatNavError);
  ASSERT_TRUE(refused);
  EXPECT_EQ(codec::ByteReader(refused->body).U16(), 0x000D);
  auto reply = carol->RequestService(0x000E, room->RequestTlv());
  EXPECT_FALSE(reply.redirect);
  EXPECT_EQ(reply.error, 0x000D);
  // Someone already inside may come again.
  EXPECT_TRUE(CreateRoom(*bobNav, 4, "Lobby"));

  // Once bob has signed off, carol's place is free.
  bobSeat.reset();
  bobNav.reset();
  bob.reset();
  std::optional<Seat> carolSeat;
  // Resetting the client objects closes bob's connections without waiting for the server to
  // notice, so carol's request is repeated, at most 50 times, until a redirect comes; refusals
  // before that are expected.
  for (int attempt = 0; attempt < 50 && !carolSeat; ++attempt) {
    reply = carol->RequestService(0x000E, room->RequestTlv());
    if (reply.redirect) carolSeat = Join(*carol, *room);
  }
  ASSERT_TRUE(carolSeat);
  EXPECT_EQ(carolSeat->occupants, (std::vector<std::string>{"Al Ice", "carol"}));
}

TEST_F(RoomTest, ALongOccupantListComesInSeveral0E03) {
  auto alice = SignOn("Al Ice");
  auto bob = SignOn("bob");
  auto carol = SignOn("carol");
  ASSERT_TRUE(alice && bob && carol);
  auto room = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(room);
  auto aliceSeat = Join(*alice, *room);
  auto bobSeat = Join(*bob, *room);
  ASSERT_TRUE(aliceSeat && bobSeat);
  EXPECT_EQ(bobSeat->occupantFrames, 1u);
  // Room for two blocks per 0E,03 (a block is never cut): three occupants
  // take two frames, all of them before the room's description.
  std::size_t blockBytes = bobSeat->occupantBlocks.size();
  // bobSeat's list holds two blocks, alice's and bob's; 8 bytes more leave no room for a third.
  // Three occupants therefore go out as 2 + 1.
  server_->Run([&](Server& s) { ChatRooms::Of(s.GetWorld()).SetOccupantBytesPerFrame(blockBytes + 8); });
  auto carolSeat = Join(*carol, *room);
  ASSERT_TRUE(carolSeat);
  EXPECT_EQ(carolSeat->occupantFrames, 2u);
  EXPECT_EQ(carolSeat->occupants, (std::vector<std::string>{"Al Ice", "bob", "carol"}));
  // order names 0x0003 once although two such frames came: what counts is that the list ends
  // before the description.
  EXPECT_EQ(carolSeat->order, (std::vector<std::uint16_t>{0x0003, 0x0002}));
}

TEST_F(RoomTest, EmptyRoomVanishes) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto room = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(room);
  auto seat = Join(*alice, *room);
  ASSERT_TRUE(seat);
  EXPECT_EQ(RoomCount(), 1u);
  ASSERT_TRUE(seat->connection->Leave());
  EXPECT_EQ(RoomCount(), 0u);

  // The key of the vanished room is used again: were it still accepted, or were cookies reused, a
  // late client would land in a room that only shares the name.
  auto reply = alice->RequestService(0x000E, room->RequestTlv());
  EXPECT_FALSE(reply.redirect) << "the old cookie names no room any more";
  EXPECT_EQ(reply.error, 0x0005);
  auto again = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(again);
  EXPECT_NE(again->cookie, room->cookie) << "a new room of the same name has a cookie of its own";
}

// A redirect already handed out holds the room open. The request and the connection are done as
// separate steps here, not by Join, so that alice can leave in between.
TEST_F(RoomTest, RoomWaitsForWhoeverIsOnTheWayIn) {
  auto alice = SignOn("Al Ice");
  auto bob = SignOn("bob");
  ASSERT_TRUE(alice && bob);
  auto room = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(room);
  auto aliceSeat = Join(*alice, *room);
  ASSERT_TRUE(aliceSeat);
  // bob is given the room's connection but has not come in yet when alice,
  // the last one seated, leaves.
  auto reply = bob->RequestService(0x000E, room->RequestTlv());
  ASSERT_TRUE(reply.redirect);
  ASSERT_TRUE(aliceSeat->connection->Leave());
  EXPECT_EQ(RoomCount(), 1u);

  auto bobRoom = TestUser::OpenService(*reply.redirect, true);
  ASSERT_TRUE(bobRoom);
  auto joined = bobRoom->PickSnac(codec::snac::kUsersJoined);
  ASSERT_TRUE(joined);
  EXPECT_EQ(ScreenNames(joined->body), std::vector<std::string>{"bob"});
}

// A capability list far longer than the location rights allow (0x0020
// capabilities) is cut to that length: left whole, the user's info block
// fits in no SNAC, his join reached nobody and the notice of his leaving
// ended the server.
TEST_F(RoomTest, ACapabilityListBeyondTheRightsIsCutToThem) {
  auto alice = SignOn("Al Ice");
  auto bob = SignOn("bob");
  ASSERT_TRUE(alice && bob);
  std::string caps;
  // Each capability is 16 bytes, 14 fixed and a 2-byte counter, so 4094 of them make 65504 bytes
  // and still fit the 16-bit length of one TLV. The counter makes each one different, so the test
  // can tell which were kept.
  for (int i = 0; i < 4094; ++i) caps += Hex("09 46 13 4D 4C 7F 11 D1 82 22 44 45 53 54") + codec::IntToWord(i);
  ASSERT_TRUE(bob->Bos().SendSnac(codec::snac::kSetUserInfo, codec::MakeTLV(0x0005, caps)));
  // The list must be in place before bob joins over another connection.
  ASSERT_TRUE(bob->Bos().Sync());

  auto room = MakeRoom(*alice, 4, "Lobby");
  ASSERT_TRUE(room);
  auto aliceSeat = Join(*alice, *room);
  ASSERT_TRUE(aliceSeat);
  auto bobSeat = Join(*bob, *room);
  ASSERT_TRUE(bobSeat) << "bob's join is answered";
  EXPECT_EQ(bobSeat->occupants, (std::vector<std::string>{"Al Ice", "bob"}));

  auto joined = aliceSeat->connection->PickSnac(codec::snac::kUsersJoined);
  ASSERT_TRUE(joined);
  codec::ByteReader block(joined->body);
  const codec::UserInfo info = codec::ReadUserInfo(block);
  EXPECT_EQ(info.screenName, "bob");
  // 0x0020 * 16 is 512 bytes: the first 32 capabilities, in their order. They are set as TLV
  // 0x0005 and shown to others as TLV 0x000D.
  EXPECT_EQ(info.tlvs.Value(0x000D), caps.substr(0, 0x0020 * 16));

  ASSERT_TRUE(bobSeat->connection->Leave());
  auto left = aliceSeat->connection->PickSnac(codec::snac::kUsersLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(ScreenNames(left->body), std::vector<std::string>{"bob"});
  EXPECT_TRUE(aliceSeat->connection->Sync()) << "the server goes on";
}

}  // namespace
}  // namespace tolvane::testserver::chattest
