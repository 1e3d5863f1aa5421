// Presence follows the stored lists: arrivals, changes and departures.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "steps.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

// The stored list runs one way: alice lists bob, bob lists nobody. It is filled before either
// signs on, so the order in which a test signs them on decides who hears what.
class PresenceTest : public ServerFixture {
 protected:
  PresenceTest() {
    server_.Run([](Server& s) { s.AddStoredBuddy("alice", "Buddies", "bob"); });
  }

  // Reads the user class from TLV 0x0001. The tests mask it with 0x0020, the bit that is set while
  // a user is away.
  static std::uint16_t ClassOf(const Frame& f) {
    const std::string cls = ParseUser(f.Body()).tlvs.Get(0x0001).value_or("");
    return static_cast<std::uint16_t>(codec::WordToInt(cls));
  }
};

TEST_F(PresenceTest, BuddyArrivesAndLeaves) {
  // Alice has to be on first, so that bob's sign-on reaches her as an arrival.
  SignedOn alice = Alice();
  ASSERT_NE(alice.bos, nullptr);
  SignedOn bob = Bob();
  ASSERT_NE(bob.bos, nullptr);
  auto arrived = alice.bos->WaitSnac(codec::snac::kBuddyArrived);
  ASSERT_TRUE(arrived.has_value());
  // Nothing asked for this notice, so it carries a fixed id and not the echo of a request.
  EXPECT_EQ(arrived->Snac().requestId, 0x80000000u);
  const ParsedUser u = ParseUser(arrived->Body());
  EXPECT_EQ(u.name, "bob");
  // The user block fills the whole body; nothing comes after it.
  EXPECT_EQ(u.end, arrived->Body().size());
  EXPECT_EQ(u.tlvs.Types().front(), 0x0003);
  EXPECT_EQ(u.tlvs.Get(0x0006), std::string(4, '\0'));
  EXPECT_EQ(ClassOf(*arrived) & 0x0020, 0);

  // The socket is closed without any sign-off message: losing the connection is enough for a
  // departure.
  bob.bos->Close();
  auto departed = alice.bos->WaitSnac(codec::snac::kBuddyDeparted);
  ASSERT_TRUE(departed.has_value());
  EXPECT_EQ(ParseUser(departed->Body()).name, "bob");
  // Bob does not list alice: he never heard of her.
  for (const Frame& f : bob.bos->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kBuddyArrived));
}

TEST_F(PresenceTest, NewcomerLearnsOfBuddiesAlreadyOnline) {
  SignedOn bob = Bob();
  ASSERT_NE(bob.bos, nullptr);
  SignedOn alice = Alice(/*stopBeforeReady=*/true);
  ASSERT_NE(alice.bos, nullptr);
  // Gives a premature arrival time to come in before Skipped() is searched for it.
  ASSERT_TRUE(RoundTrip(*alice.bos));
  for (const Frame& f : alice.bos->Skipped())
    EXPECT_FALSE(f.IsSnac(codec::snac::kBuddyArrived)) << "before client ready";
  // This is the trigger: buddies already online are announced once the client says it is ready.
  alice.bos->SendSnac(codec::snac::kClientReady, "");
  auto arrived = alice.bos->WaitSnac(codec::snac::kBuddyArrived);
  ASSERT_TRUE(arrived.has_value());
  EXPECT_EQ(ParseUser(arrived->Body()).name, "bob");
}

TEST_F(PresenceTest, AwayAndIdleChangesAreAnnounced) {
  SignedOn alice = Alice();
  SignedOn bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  // The sign-on notice is taken first. Later changes arrive under the same SNAC id, so a leftover
  // one would pass for the away notice.
  ASSERT_TRUE(alice.bos->WaitSnac(codec::snac::kBuddyArrived).has_value());

  bob.bos->SendSnac(codec::snac::kSetUserInfo, codec::MakeTLV(0x0003, "text/aolrtf; charset=\"us-ascii\"") +
                                        codec::MakeTLV(0x0004, "gone fishing"));
  auto away = alice.bos->WaitSnac(codec::snac::kBuddyArrived);
  ASSERT_TRUE(away.has_value());
  EXPECT_EQ(ClassOf(*away) & 0x0020, 0x0020);

  // Idle time is sent in seconds and announced in minutes: 180 becomes 3.
  bob.bos->SendSnac(codec::snac::kSetIdle, codec::NumToDWord(180));
  auto idle = alice.bos->WaitSnac(codec::snac::kBuddyArrived);
  ASSERT_TRUE(idle.has_value());
  EXPECT_EQ(ParseUser(idle->Body()).tlvs.Get(0x0004), codec::IntToWord(3));

  // An empty away message ends the away state; the class bit has to go with it.
  bob.bos->SendSnac(codec::snac::kSetUserInfo, codec::MakeTLV(0x0004, ""));
  auto back = alice.bos->WaitSnac(codec::snac::kBuddyArrived);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(ClassOf(*back) & 0x0020, 0);
}

TEST_F(PresenceTest, InvisibleUserDepartsAndReturns) {
  SignedOn alice = Alice();
  SignedOn bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  ASSERT_TRUE(alice.bos->WaitSnac(codec::snac::kBuddyArrived).has_value());

  // Bob's own information still shows the invisible bit, while alice is told that he left.
  bob.bos->SendSnac(codec::snac::kSetStatus, codec::MakeTLV(0x0006, Hex("00 00 01 00")));
  auto own = bob.bos->WaitSnac(codec::snac::kOwnInfo);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(ParseUser(own->Body()).tlvs.Get(0x0006), Hex("00 00 01 00"));
  EXPECT_TRUE(alice.bos->WaitSnac(codec::snac::kBuddyDeparted).has_value());
  // Invisible, bob is not there for a profile query either.
  alice.bos->SendSnac(codec::snac::kUserInfoQuery2, codec::NumToDWord(1) + codec::PrefixByteLen("bob"));
  EXPECT_TRUE(alice.bos->WaitSnac(codec::snac::kLocationError).has_value());

  bob.bos->SendSnac(codec::snac::kSetStatus, codec::MakeTLV(0x0006, Hex("00 00 00 00")));
  EXPECT_TRUE(alice.bos->WaitSnac(codec::snac::kBuddyArrived).has_value());
}

TEST_F(PresenceTest, BlockingHidesBothWays) {
  struct Case {
    const char* blocker;
    const char* blocked;
  };
  // Each direction gets a server of its own. On a shared one the block from the first round would
  // still stand in the second and hide a failure there.
  for (const Case& k : {Case{"bob", "alice"}, Case{"alice", "bob"}}) {
    ServerThread server(DefaultOptions());
    server.Run([&](Server& s) {
      s.AddStoredBuddy("alice", "Buddies", "bob");
      s.AddStoredBlock(k.blocker, k.blocked);
    });
    SignedOn alice = SignOn(server.Address(), server.AuthPort(), "alice", "secret1");
    SignedOn bob = SignOn(server.Address(), server.AuthPort(), "bob", "secret2");
    ASSERT_NE(alice.bos, nullptr);
    ASSERT_NE(bob.bos, nullptr);
    ASSERT_TRUE(RoundTrip(*alice.bos));
    for (const Frame& f : alice.bos->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kBuddyArrived)) << k.blocker;
  }
}

TEST_F(PresenceTest, SigningOnElsewhereReplacesTheOldConnection) {
  SignedOn first = Bob();
  ASSERT_NE(first.bos, nullptr);
  SignedOn second = Bob();
  ASSERT_NE(second.bos, nullptr);
  // WaitClosed() also moves unread frames into Skipped(), so it has to run before the search for
  // the channel 4 frame that tells the old client to go.
  EXPECT_TRUE(first.bos->WaitClosed());
  bool told = false;
  for (const Frame& f : first.bos->Skipped()) told = told || f.channel == 4;
  EXPECT_TRUE(told);
  // The end of the old connection must not sign off the session that replaced it.
  EXPECT_TRUE(Online("bob"));
  EXPECT_TRUE(RoundTrip(*second.bos));
}

}  // namespace
}  // namespace tolvane::testserver::testing
