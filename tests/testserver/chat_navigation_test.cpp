// Chat navigation on the loopback server, over real TCP: what a client
// learns about exchanges and rooms, compared with what a real server sent.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/chat_test_fixture.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace tolvane::testserver::chattest {
namespace {

using tolvane::testing::Hex;

using NavigationTest = ChatServerTest;

// Cuts the clock to whole seconds in 32 bits, the form of the four-byte creation time in TLV
// 0x00CA, so that the two can be compared directly.
std::uint32_t NowSeconds() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

TEST_F(NavigationTest, ConnectionAndRightsAreTheRealServers) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto reply = alice->RequestService(0x000D);
  ASSERT_TRUE(reply.redirect) << "error " << reply.error;
  EXPECT_EQ(reply.redirect->family, 0x000D);

  auto capturedRedirect = CapturedSnac("bos:alice", "chat navigation service", codec::snac::kServiceRedirect);
  ASSERT_TRUE(capturedRedirect);
  // Only the types and their order are compared, since values such as the address and the cookie
  // differ from server to server.
  EXPECT_EQ(reply.redirect->tlvTypes, TlvTypes(Body(capturedRedirect)));

  std::string families;
  auto nav = TestUser::OpenService(*reply.redirect, false, &families);
  ASSERT_TRUE(nav);
  // Both sides are turned into hex so that a failure prints readable bytes; the comparison is
  // still of the whole body, order included.
  EXPECT_EQ(codec::BinToHex(families),
            codec::BinToHex(Body(CapturedSnac("chatnav", "alice: chat navigation", codec::snac::kServerReady))));

  // Our client asks for the rights before its client ready.
  ASSERT_TRUE(nav->SendSnac(codec::snac::kChatNavRightsRequest, {}, 0x00000002));
  auto rights = nav->PickSnac(codec::snac::kChatNavInfo);
  ASSERT_TRUE(rights);
  EXPECT_EQ(rights->requestId, 0x00000002u);
  EXPECT_EQ(codec::BinToHex(rights->body),
            codec::BinToHex(Body(CapturedSnac("chatnav", "alice: chat navigation", codec::snac::kChatNavInfo, 0))));
}

TEST_F(NavigationTest, CreationReplyHasTheRealServersRoomLayout) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto nav = OpenNavigation(*alice);
  ASSERT_TRUE(nav);
  // The clock is read on both sides of the creation, because the exact second the server stores
  // cannot be known here.
  const std::uint32_t before = NowSeconds();
  auto ours = CreateRoom(*nav, 4, "Lobby");
  const std::uint32_t after = NowSeconds();
  ASSERT_TRUE(ours);

  // One SNAC type answers both the rights request and the creation, so the index tells them apart:
  // 0 is the rights reply, used in the test above, and 1 is the creation reply.
  auto capturedReply = CapturedSnac("chatnav", "alice: chat navigation", codec::snac::kChatNavInfo, 1);
  ASSERT_TRUE(capturedReply);
  const std::string capturedBody = Body(capturedReply);
  const codec::TlvChain capturedTlvs = codec::TlvChain::Read(capturedBody, codec::TlvRule::kLenient);
  ASSERT_EQ(capturedTlvs.Items().size(), 1u);
  const RoomInfo real = ParseRoomInfo(capturedTlvs.Value(0x0004));

  // The values can match only while the room created above has the exchange and name of the
  // captured one; a change to either needs a new capture.
  EXPECT_EQ(ours->exchange, real.exchange);
  EXPECT_EQ(ours->instance, real.instance);
  EXPECT_EQ(ours->detail, real.detail);
  // Fatal on mismatch, because the loop uses one index for both lists and would run past the end
  // of a shorter one.
  ASSERT_EQ(ours->tlvs.size(), real.tlvs.size());
  for (std::size_t i = 0; i < real.tlvs.size(); ++i) {
    EXPECT_EQ(ours->tlvs[i].first, real.tlvs[i].first) << "TLV " << i;
    // The type has been checked by now, so the creation time must still stand at the same place;
    // only its value is left for the range check below.
    if (real.tlvs[i].first == 0x00CA) continue;  // creation time
    EXPECT_EQ(codec::BinToHex(ours->tlvs[i].second), codec::BinToHex(real.tlvs[i].second))
        << "TLV " << std::hex << real.tlvs[i].first;
  }
  const std::uint32_t created = codec::DWordToNum(ours->Value(0x00CA));
  EXPECT_EQ(ours->Value(0x00CA).size(), 4u);
  // Both bounds are inclusive: the clock counts whole seconds, so before, created and after are
  // often the same number.
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);

  // The cookie is the server's own: not the text a client could build.
  EXPECT_FALSE(ours->cookie.empty());
  // rfind with position 0 tests only the start of the string and gives 0 exactly when the prefix
  // is there, so any other result, npos included, passes.
  EXPECT_NE(ours->cookie.rfind("!aol://", 0), 0u);
  EXPECT_NE(ours->cookie, real.cookie);
}

TEST_F(NavigationTest, RoomsAreFoundByNameOnTheirExchange) {
  auto alice = SignOn("Al Ice");
  auto bob = SignOn("bob");
  ASSERT_TRUE(alice && bob);
  auto aliceNav = OpenNavigation(*alice);
  auto bobNav = OpenNavigation(*bob);
  ASSERT_TRUE(aliceNav && bobNav);
  auto lobby = CreateRoom(*aliceNav, 4, "Lobby");
  ASSERT_TRUE(lobby);

  // The nav pointers are borrowed from aliceNav and bobNav, which live until the test ends.
  struct Case {
    const char* what;
    RawClient* nav;
    std::uint16_t exchange;
    const char* name;
    bool sameRoom;
  };
  const Case cases[] = {
      {"the creator again", aliceNav.get(), 4, "Lobby", true},
      {"another user, other letter case", bobNav.get(), 4, "LOBBY", true},
      {"same name, other exchange", bobNav.get(), 5, "Lobby", false},
      {"other name", aliceNav.get(), 4, "Kitchen", false},
  };
  // Starts with the lobby's cookie, so the insert below fails if a room that should be new gets
  // the cookie of the lobby or of an earlier new room.
  std::set<std::string> cookies{lobby->cookie};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto room = CreateRoom(*c.nav, c.exchange, c.name);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->exchange, c.exchange);
    if (c.sameRoom) {
      EXPECT_EQ(room->cookie, lobby->cookie);
      EXPECT_EQ(room->Value(0x00D3), "Lobby");  // as its creator wrote it
      // Finding a room must not renew it: the creation time stays that of the first request.
      EXPECT_EQ(room->Value(0x00CA), lobby->Value(0x00CA));
    } else {
      EXPECT_TRUE(cookies.insert(room->cookie).second) << room->cookie;
      EXPECT_EQ(room->Value(0x00D3), c.name);
      EXPECT_EQ(room->Value(0x006A), c.name);
    }
  }
  // The lobby, "Lobby" on exchange 5 and "Kitchen" on exchange 4 make three; the two requests that
  // found the lobby added none.
  EXPECT_EQ(RoomCount(), 3u);
}

TEST_F(NavigationTest, RefusedCreations) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto nav = OpenNavigation(*alice);
  ASSERT_TRUE(nav);
  // What follows the cookie in a creation: instance 0xFFFF, detail level 1 and a count of one TLV.
  // Each body that uses it must therefore append exactly one TLV.
  const std::string tail = Hex("FF FF 01 00 01");
  struct Case {
    const char* what;
    std::string body;
    std::uint16_t code;
  };
  // These bodies can all be read to the end, so each gets an error, unlike the cut ones in
  // MalformedRequestsAreDroppedAndTheConnectionGoesOn, which get no answer. A wrong cookie and a
  // missing or empty name give 0x000E; an exchange that is not offered and a name of 101
  // characters, one over the limit, give 0x000D.
  const Case cases[] = {
      {"a room cookie instead of \"create\"",
       codec::IntToWord(4) + codec::PrefixByteLen("!aol://2719:10-4-Lobby") + tail + codec::MakeTLV(0x00D3, "Lobby"),
       0x000E},
      {"no room name",
       codec::IntToWord(4) + codec::PrefixByteLen("create") + Hex("FF FF 01 00 01") +
           codec::MakeTLV(0x00D6, "us-ascii"),
       0x000E},
      {"an empty room name", codec::IntToWord(4) + codec::PrefixByteLen("create") + tail + codec::MakeTLV(0x00D3, ""),
       0x000E},
      {"an exchange the server does not offer", CreateRoomBody(7, "Lobby"), 0x000D},
      {"a name longer than the exchange allows", CreateRoomBody(4, std::string(101, 'n')), 0x000D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(nav->SendSnac(codec::snac::kCreateRoom, c.body, 0x1234));
    auto error = nav->PickSnac(codec::snac::kChatNavError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->requestId, 0x1234u);
    EXPECT_EQ(codec::WordToInt(error->body), c.code);
  }
  // Has to come before the creation below, which does add a room.
  EXPECT_EQ(RoomCount(), 0u);
  // The longest name the exchange allows is taken.
  auto longest = CreateRoom(*nav, 4, std::string(100, 'n'));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->Value(0x00D3), std::string(100, 'n'));
}

TEST_F(NavigationTest, ExchangeAndRoomQueries) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto nav = OpenNavigation(*alice);
  ASSERT_TRUE(nav);
  auto lobby = CreateRoom(*nav, 4, "Lobby");
  ASSERT_TRUE(lobby);

  const std::string realRightsBody =
      Body(CapturedSnac("chatnav", "alice: chat navigation", codec::snac::kChatNavInfo, 0));
  const codec::TlvChain realRights = codec::TlvChain::Read(realRightsBody, codec::TlvRule::kLenient);
  const auto realExchanges = realRights.FindAll(0x0003);
  // Fatal on mismatch, as the first element is used below as the description of exchange 4.
  ASSERT_EQ(realExchanges.size(), 2u);

  // Sends a request and returns the first chat navigation SNAC that came back, whatever its
  // subtype, because both an answer and an error are expected by the callers. Sync comes first so
  // that the reply is already queued; a request left unanswered then gives nullopt. PickSnac takes
  // the reply out of the queue, or the next call would find the old one.
  auto ask = [&](codec::SnacId request, const std::string& body) -> std::optional<ReceivedSnac> {
    if (!nav->SendSnac(request, body)) return std::nullopt;
    if (!nav->Sync()) return std::nullopt;
    auto queued = nav->QueuedSnacs();
    for (const ReceivedSnac& s : queued) {
      if (s.family == codec::family::kChatNav) return nav->PickSnac(s.Id());
    }
    return std::nullopt;
  };

  // 0D,03: one exchange, or all of them for 0.
  auto four = ask(codec::snac::kExchangeInfoRequest, codec::IntToWord(4));
  ASSERT_TRUE(four);
  ASSERT_EQ(four->subtype, codec::snac::kChatNavInfo.subtype);
  const codec::TlvChain fourTlvs = codec::TlvChain::Read(four->body, codec::TlvRule::kLenient);
  ASSERT_EQ(fourTlvs.FindAll(0x0003).size(), 1u);
  EXPECT_EQ(codec::BinToHex(fourTlvs.Value(0x0003)), codec::BinToHex(realExchanges[0]));
  // TLV 0x0002 comes along even when a single exchange is asked for, with the value it has in the
  // full rights reply.
  EXPECT_EQ(fourTlvs.Value(0x0002), realRights.Value(0x0002));
  auto all = ask(codec::snac::kExchangeInfoRequest, codec::IntToWord(0));
  ASSERT_TRUE(all);
  // For 0 the whole body must equal the captured one, so the number and order of the exchanges
  // count too.
  EXPECT_EQ(codec::BinToHex(all->body),
            codec::BinToHex(Body(CapturedSnac("chatnav", "alice", codec::snac::kChatNavInfo, 0))));
  auto none = ask(codec::snac::kExchangeInfoRequest, codec::IntToWord(9));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->subtype, codec::snac::kChatNavError.subtype);
  EXPECT_EQ(codec::WordToInt(none->body), 0x0014);

  // 0D,04: a room by exchange, cookie and instance.
  const std::string key = lobby->RequestTlv().substr(4);
  // The key is the TLV of the service request without its first four bytes, type and length, which
  // leaves exchange, cookie and instance. The detail level is added as the last byte.
  auto info = ask(codec::snac::kChatRoomInfoRequest, key + codec::Byte(2));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->subtype, codec::snac::kChatNavInfo.subtype);
  const RoomInfo described = ParseRoomInfo(codec::TlvChain::Read(info->body, codec::TlvRule::kLenient).Value(0x0004));
  EXPECT_EQ(described.cookie, lobby->cookie);
  // Includes the creation time and the order of the TLVs, so the query must describe the stored
  // room and not build a new description.
  EXPECT_EQ(described.tlvs, lobby->tlvs);
  // A room named "Lobby" does exist on exchange 4, but under the server's own cookie. The error
  // shows that this query goes by cookie and does not fall back on the name.
  auto unknown =
      ask(codec::snac::kChatRoomInfoRequest,
          codec::IntToWord(4) + codec::PrefixByteLen("!aol://2719:10-4-Lobby") + codec::IntToWord(0) + codec::Byte(2));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->subtype, codec::snac::kChatNavError.subtype);
  EXPECT_EQ(codec::WordToInt(unknown->body), 0x0014);
}

TEST_F(NavigationTest, MalformedRequestsAreDroppedAndTheConnectionGoesOn) {
  auto alice = SignOn("Al Ice");
  ASSERT_TRUE(alice);
  auto nav = OpenNavigation(*alice);
  ASSERT_TRUE(nav);
  const std::string create = CreateRoomBody(4, "Lobby");
  struct Case {
    const char* what;
    codec::SnacId request;
    std::string body;
  };
  // The cuts follow the layout of the creation body: exchange 2 bytes, length 1, "create" 6,
  // instance 2. Five bytes thus end after "cr", and 2 + 1 + 6 + 2 = 11 end just before the detail
  // level. In the fourth case the length byte says 255 with one byte left.
  const Case cases[] = {
      {"creation cut inside the cookie", codec::snac::kCreateRoom, create.substr(0, 5)},
      {"creation cut before its detail level", codec::snac::kCreateRoom, create.substr(0, 11)},
      {"creation with fewer TLVs than counted", codec::snac::kCreateRoom, create.substr(0, create.size() - 6)},
      {"creation with a cookie length past the end", codec::snac::kCreateRoom, Hex("00 04 FF 63")},
      {"room query cut before the instance", codec::snac::kChatRoomInfoRequest, Hex("00 04 03 61 62 63")},
      {"exchange query of one byte", codec::snac::kExchangeInfoRequest, Hex("00")},
      {"empty creation", codec::snac::kCreateRoom, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(nav->SendSnac(c.request, c.body));
    // Also the barrier for the check below: once it returns, an answer to the broken request would
    // already be in the queue, so an empty queue is no matter of timing.
    ASSERT_TRUE(nav->Sync()) << "the connection did not go on";
    for (const ReceivedSnac& s : nav->QueuedSnacs()) {
      // Errors count as answers here too; SNACs of other families may arrive and are ignored.
      EXPECT_NE(s.family, codec::family::kChatNav) << "answered with subtype " << s.subtype;
    }
  }
  EXPECT_EQ(RoomCount(), 0u);
  // The uncut body's room can still be made on the same connection, so the broken requests left
  // nothing behind that blocks it.
  EXPECT_TRUE(CreateRoom(*nav, 4, "Lobby"));
}

TEST_F(NavigationTest, CreatedRoomNobodyJoinedGoesWhenItsCreatorSignsOff) {
  auto alice = SignOn("Al Ice");
  auto bob = SignOn("bob");
  ASSERT_TRUE(alice && bob);
  ASSERT_TRUE(MakeRoom(*alice, 4, "Lobby"));
  // Finds the room alice has just made, and bob now counts as someone who may still join. The room
  // goes only when the last such user has signed off, so the count runs 1, 1, 0.
  ASSERT_TRUE(MakeRoom(*bob, 4, "Lobby"));
  EXPECT_EQ(RoomCount(), 1u);
  ASSERT_TRUE(alice->Bos().Leave());
  EXPECT_EQ(RoomCount(), 1u) << "bob still means to join";
  ASSERT_TRUE(bob->Bos().Leave());
  EXPECT_EQ(RoomCount(), 0u);
}

}  // namespace
}  // namespace tolvane::testserver::chattest
