// The BOS connection's set-up answers, as a real server gives them.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "account_steps.hpp"
#include "codec/snac.hpp"
#include "steps.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

// client is null when the sign-on fails, so each test asserts on it before use. families keeps the
// order in which the server listed them, which FamilyListInTheRealServersOrder depends on.
struct Bos {
  std::unique_ptr<RawClient> client;
  std::vector<std::uint16_t> families;
};

// Signs on in two steps: the login on the authorizer's port yields TLVs 0x0005 and 0x0006, and
// these open the second connection. A TLV missing from the reply becomes an empty string, so
// nothing is reported here and the caller has to check client.
Bos OpenBos(ServerThread& server, const std::string& name, const std::string& password) {
  Bos b;
  const AuthOutcome auth = RoastedLogin(server.Address(), server.AuthPort(), name, password);
  b.client = OpenWithCookie(auth.reply.Get(0x0005).value_or(""), auth.reply.Get(0x0006).value_or(""),
                            &b.families);
  return b;
}

using BosSetupTest = ServerFixture;

TEST_F(BosSetupTest, FamilyListAndNoMessageOfTheDay) {
  Bos b = OpenBos(server_, "alice", "secret1");
  ASSERT_NE(b.client, nullptr);
  // Only membership counts here; the order of the list has a test of its own below.
  for (std::uint16_t f : {0x0001, 0x0002, 0x0003, 0x0004, 0x0009, 0x0013}) {
    EXPECT_NE(std::find(b.families.begin(), b.families.end(), f), b.families.end()) << f;
  }
  b.client->SendSnac(codec::snac::kVersions, Hex("00 01 00 03 00 13 00 02 00 02 00 01"), 0x17);
  auto versions = b.client->WaitSnac(codec::snac::kVersionsReply);
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(versions->Snac().requestId, 0x17u);
  // The request named three families with a version each, 2 + 2 bytes apiece, so a reply that
  // leaves none out is 3 * 4 = 12 bytes.
  EXPECT_EQ(versions->Body().size(), 12u);
  // Nothing but 01,03 and 01,18 came: a real server sends no 01,13.
  for (const Frame& f : b.client->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kMessageOfTheDay));
  // The frames passed over while waiting are not enough: a message of the day could also come
  // after the 01,18 reply, so what is still to come is checked too.
  for (const Frame& f : b.client->Drain()) EXPECT_FALSE(f.IsSnac(codec::snac::kMessageOfTheDay));
}

// The families of 01,03 are those of the real server's list (which names a
// few this server does not run), in its order: not 0x0001 first.
TEST_F(BosSetupTest, FamilyListInTheRealServersOrder) {
  Bos b = OpenBos(server_, "alice", "secret1");
  ASSERT_NE(b.client, nullptr);
  const std::string real = CapturedSnac("bos:alice", "md5 sign-on of alice", codec::snac::kServerReady);
  // An empty or header-only capture stops the test here; substr below would throw if the string
  // were shorter than the header.
  ASSERT_GT(real.size(), codec::kSnacHeaderSize);
  std::vector<std::uint16_t> realOrder;
  codec::ByteReader r(std::string_view(real).substr(codec::kSnacHeaderSize));
  while (r.Remaining() >= 2) {
    const std::uint16_t family = r.U16();
    // Reduces the captured list to the families this server offers, keeping the captured order. If
    // the capture has A B C D and ours is C A, realOrder becomes A C and the comparison fails. A
    // family of ours that the capture lacks never enters realOrder, so the lengths differ and that
    // fails as well.
    if (std::find(b.families.begin(), b.families.end(), family) != b.families.end()) realOrder.push_back(family);
  }
  EXPECT_EQ(b.families, realOrder) << "a family the real server does not list, or another order";
}

class MotdServer : public ServerFixture {
 protected:
  // The options go to the base class constructor, so they must be complete before any body of this
  // class could run; the lambda called in place changes the one field and returns the result.
  MotdServer() : ServerFixture([] {
    ServerOptions o = DefaultOptions();
    o.sendMotd = true;
    return o;
  }()) {}
};

TEST_F(MotdServer, SendsMessageOfTheDayWhenAsked) {
  Bos b = OpenBos(server_, "bob", "secret2");
  ASSERT_NE(b.client, nullptr);
  EXPECT_TRUE(b.client->WaitSnac(codec::snac::kMessageOfTheDay).has_value());
}

TEST_F(BosSetupTest, RateInformationHasFiveClassesCoveringEachSnacOnce) {
  Bos b = OpenBos(server_, "alice", "secret1");
  ASSERT_NE(b.client, nullptr);
  b.client->SendSnac(codec::snac::kRateRequest, "", 0x06);
  auto rates = b.client->WaitSnac(codec::snac::kRateInfo);
  ASSERT_TRUE(rates.has_value());
  EXPECT_EQ(rates->Snac().requestId, 0x06u);
  const std::string body = rates->Body();
  codec::ByteReader r(body);
  const std::uint16_t classes = r.U16();
  // Fatal on mismatch, because this count drives both loops below and a wrong one would make them
  // read the fields at false offsets.
  ASSERT_EQ(classes, 5);
  std::set<std::uint16_t> ids;
  // Each class record takes 2 + 8 * 4 + 1 = 35 bytes, so with the leading count the member lists
  // start at byte 2 + 5 * 35 = 177. A field added to or dropped from this loop shifts everything
  // read after it.
  for (int i = 0; i < classes; ++i) {
    ids.insert(r.U16());
    // Declarators in one declaration are initialized from left to right, so these reads follow the
    // wire order. The same reads as arguments of one function call would have no such guarantee.
    const std::uint32_t window = r.U32(), clear = r.U32(), alert = r.U32(), limit = r.U32(),
                        disconnect = r.U32(), current = r.U32(), max = r.U32();
    // This and the next read are not checked, but they must stay: they move the reader to the
    // start of the next record.
    r.U32();  // last time
    r.U8();   // state
    EXPECT_GT(window, 0u);
    // The four thresholds must fall strictly from clear to disconnect; two equal ones would leave
    // no range between their states.
    EXPECT_GT(clear, alert);
    EXPECT_GT(alert, limit);
    EXPECT_GT(limit, disconnect);
    EXPECT_LE(current, max);
  }
  // Five records were read, so a set equal to 1 to 5 also shows that no id came twice.
  EXPECT_EQ(ids, (std::set<std::uint16_t>{1, 2, 3, 4, 5}));
  std::map<std::pair<int, int>, int> owner;
  for (int i = 0; i < classes; ++i) {
    const std::uint16_t id = r.U16();
    const std::uint16_t count = r.U16();
    EXPECT_GT(count, 0) << "class " << id << " has members";
    for (int k = 0; k < count; ++k) {
      const int family = r.U16(), subtype = r.U16();
      // emplace leaves an existing entry alone and returns false in second, so a SNAC listed
      // again, in another class or in the same one, fails here.
      EXPECT_TRUE(owner.emplace(std::make_pair(family, subtype), id).second)
          << family << "," << subtype << " in two classes";
    }
  }
  // Leftover bytes would mean that a member count is too small or that the body carries something
  // this layout does not know.
  EXPECT_TRUE(r.AtEnd());
  const std::pair<int, int> sendMessage{codec::snac::kSendMessage.family, codec::snac::kSendMessage.subtype},
      clientReady{codec::snac::kClientReady.family, codec::snac::kClientReady.subtype};
  ASSERT_TRUE(owner.count(sendMessage));
  EXPECT_NE(owner[sendMessage], owner[clientReady]) << "messages are rated apart";
}

TEST_F(BosSetupTest, OwnInfoIsAUserInfoBlockInTheServersOrder) {
  Bos b = OpenBos(server_, "alice", "secret1");
  ASSERT_NE(b.client, nullptr);
  b.client->SendSnac(codec::snac::kOwnInfoRequest, "", 0x0E);
  auto info = b.client->WaitSnac(codec::snac::kOwnInfo);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Snac().requestId, 0x0Eu);
  const ParsedUser u = ParseUser(info->Body());
  // The sign-on used "alice"; the server answers with the name as the account formats it, with its
  // capital letters and space.
  EXPECT_EQ(u.name, "Al Ice");
  // The block must fill the body exactly, with nothing after its last TLV.
  EXPECT_EQ(u.end, info->Body().size());
  const auto types = u.tlvs.Types();
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), 0x0003) << "sign-on time first, the class later";
  EXPECT_NE(std::find(types.begin(), types.end(), 0x0001), types.end());
  // Get gives an optional, which is unequal to the string when the TLV is absent, so this checks
  // presence and value together. The count form of the constructor is needed because a plain
  // literal of zero bytes would be taken as empty.
  EXPECT_EQ(u.tlvs.Get(0x0006), std::string(4, '\0'));
}

struct RightsCase {
  codec::SnacId request, reply;
};

TEST_F(BosSetupTest, RightsRequestsAreAnswered) {
  Bos b = OpenBos(server_, "alice", "secret1");
  ASSERT_NE(b.client, nullptr);
  namespace snac = codec::snac;
  for (const RightsCase& k : {RightsCase{snac::kStoredListRightsRequest, snac::kStoredListRights},
                              RightsCase{snac::kLocationRightsRequest, snac::kLocationRights},
                              RightsCase{snac::kBuddyRightsRequest, snac::kBuddyRights},
                              RightsCase{snac::kIcbmParamsRequest, snac::kIcbmParams},
                              RightsCase{snac::kPrivacyRightsRequest, snac::kPrivacyRights}}) {
    const std::uint16_t family = k.request.family;
    // Each case has its own request id, for example 0x1004 for family 0x0004, so a reply that
    // carries the id of another case is noticed.
    b.client->SendSnac(k.request, "", 0x1000u + family);
    auto reply = b.client->WaitSnac(k.reply);
    ASSERT_TRUE(reply.has_value()) << family;
    EXPECT_EQ(reply->Snac().requestId, 0x1000u + family);
    EXPECT_FALSE(reply->Body().empty());
  }
}

TEST_F(BosSetupTest, EmptyStoredListLayout) {
  Bos b = OpenBos(server_, "bob", "secret2");
  ASSERT_NE(b.client, nullptr);
  b.client->SendSnac(codec::snac::kStoredListRequest, "");
  auto list = b.client->WaitSnac(codec::snac::kStoredList);
  ASSERT_TRUE(list.has_value());
  // The whole body is compared, so a single item or a stray byte would fail. The test of malformed
  // SNACs uses the same seven bytes to show that nothing was stored.
  EXPECT_EQ(list->Body(), Hex("00 00 00 00 00 00 00"));
}

TEST_F(BosSetupTest, MalformedSnacsAreDroppedAndTheConnectionGoesOn) {
  SignedOn alice = Alice();
  ASSERT_NE(alice.bos, nullptr);
  // All the broken input is sent without waiting in between; the round trip after it is the only
  // barrier. This payload has 3 bytes, fewer than a SNAC header needs.
  alice.bos->SendFrame(2, Hex("00 04 00"));                                       // no SNAC header
  alice.bos->SendSnac(codec::snac::kSendMessage, Hex("01 02 03"));                // ICBM cut short
  // The name's length byte says 9, but only two bytes follow.
  alice.bos->SendSnac(codec::snac::kUserInfoQuery2, Hex("00 00 00 01 09 62 6F"));  // name cut short
  alice.bos->SendSnac(codec::snac::kStoredListAdd, Hex("00 05 61"));              // item cut short
  // This TLV is complete in itself: type 0x0006, length 1, one byte. Only its value is too short,
  // so the TLV reader alone cannot catch it.
  alice.bos->SendSnac(codec::snac::kSetStatus, Hex("00 06 00 01 01"));            // status too short
  alice.bos->SendSnac(codec::SnacId{0x0042, 0x0001}, "");                                     // family not carried
  alice.bos->SendRaw(Hex("2A 05 00 01 00 00"));                                   // keep-alive
  // TCP keeps the order of the frames, so an answer now means that the server has read past
  // everything sent above and kept the connection.
  EXPECT_TRUE(RoundTrip(*alice.bos));
  EXPECT_TRUE(Online("alice"));
  // Nothing was stored from the broken item.
  alice.bos->SendSnac(codec::snac::kStoredListRequest, "");
  auto list = alice.bos->WaitSnac(codec::snac::kStoredList);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->Body(), Hex("00 00 00 00 00 00 00"));
}

TEST_F(BosSetupTest, NotFlapEndsTheConnection) {
  SignedOn alice = Alice();
  ASSERT_NE(alice.bos, nullptr);
  // A FLAP frame starts with 0x2A, and this text starts with "G". Unlike a bad SNAC inside a good
  // frame, it leaves no length by which to find the next frame, so the connection cannot go on.
  alice.bos->SendRaw("GET / HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(alice.bos->WaitClosed());
}

TEST_F(BosSetupTest, ClientReadyPutsTheUserOnline) {
  SignedOn alice = Alice(/*stopBeforeReady=*/true);
  ASSERT_NE(alice.bos, nullptr);
  // Without this round trip the check below could pass merely because the server had not yet
  // handled the sign-on.
  ASSERT_TRUE(RoundTrip(*alice.bos));
  EXPECT_FALSE(Online("alice"));
  alice.bos->SendSnac(codec::snac::kClientReady, Hex("00 01 00 04 01 10 08 E5"));
  ASSERT_TRUE(RoundTrip(*alice.bos));
  EXPECT_TRUE(Online("alice"));
  alice.bos->Close();
  // No reply can be awaited on a closed connection, so the server's state is polled, for at least
  // 100 * 20 ms = 2 seconds before giving up. The loop ends early once the user is gone, and the
  // check after it decides.
  for (int i = 0; i < 100 && Online("alice"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Online("alice"));
}

}  // namespace
}  // namespace tolvane::testserver::testing
