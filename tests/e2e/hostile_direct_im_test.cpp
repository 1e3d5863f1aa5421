// Hostile peers against direct IM, through the facade on in-memory sockets
// with the manual clock: connections that never greet, proposals that are
// never answered, cancels that are not the peer's, payloads that never end,
// connects that are refused.
#include "e2e/hostile_peers.hpp"
#include "directim/odc2_packets.hpp"
#include "rendezvous/rendezvous_packets.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr auto kHandshake = 10s;       // peerHandshakeSeconds by default
constexpr auto kProposalLife = 120s;   // proposalLifetimeSeconds by default
constexpr std::size_t kPeerTable = 101;

std::string DirectImCancel(const std::string& cookie, const std::string& sender) {
  return Cancel(cookie, sender, rendezvous::kDirectImGuid);
}
std::string CookieOf(int i) { return Hex("C0 0C 1E 00 00 00 00 00").replace(4, 2, codec::IntToWord(static_cast<std::uint16_t>(i))); }

// An engine signed on (index 1 up), its diagnostics recorded.
struct DimRig {
  DimRig() {
    h.Connect(1);
    h.engine().Settings().diagnostics = [this](const Diagnostic& d) { diagnostics.push_back(d.source + ": " + d.reason); };
  }
  // Our proposal to bob: the listener at index 2.
  void ProposeToBob() {
    h.engine().SendDirectIMRequest("bob", "127.0.0.1");
    cookie = h.engine().LastMessageCookie();
    h.TakeSnacs(1);
    ASSERT_EQ(h.net().At(2)->State(), SocketState::Listening);
  }
  // A connection to the listener at index 2: the index it was accepted at
  // (0 when it was not).
  int Offer() {
    const int next = h.net().HighestIndex() + 1;
    h.net().OfferConnection(2);
    return h.net().At(next) != nullptr ? next : 0;
  }
  std::string Greeting() const { return directim::BuildOdc2Frame(directim::BuildGreetingFrame(cookie, "bob")); }
  bool Open(int index) { return index != 0 && h.net().At(index) != nullptr; }

  EngineHarness h;
  std::string cookie;
  Lines diagnostics;
};

class HostileDirectIm : public ::testing::Test, public DimRig {};

// --- 1: connections that never send their first frame --------------------------

TEST(HostileDirectImListener, ConnectionsThatNeverGreetAreClosedAfterTheHandshakeTime) {
  struct Case {
    const char* what;
    std::string sent;  // what each of them sends, then nothing more
  } cases[] = {{"silent", ""}, {"half a greeting", "ODC2\x00\x4C\x00\x01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DimRig r;
    r.ProposeToBob();
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
      idle.push_back(r.Offer());
      ASSERT_TRUE(r.Open(idle.back()));
      if (!c.sent.empty()) r.h.Deliver(idle.back(), c.sent);
    }
    r.h.net().AdvanceClock(kHandshake - 1s);
    EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), [&](int i) { return r.Open(i); })) << "not before the time";
    r.h.net().AdvanceClock(1s);
    for (int i : idle) EXPECT_FALSE(r.Open(i)) << "connection " << i << " still open after the handshake time";
    EXPECT_EQ(r.diagnostics.size(), idle.size()) << ::testing::PrintToString(r.diagnostics);
    EXPECT_EQ(r.h.TakeEvents(), Lines{}) << "the host hears nothing of strangers";
    // The listener still waits, and the real peer gets in.
    ASSERT_TRUE(r.Open(2));
    const int peer = r.Offer();
    ASSERT_TRUE(r.Open(peer)) << "the real peer is refused";
    r.h.Deliver(peer, r.Greeting());
    EXPECT_EQ(r.h.TakeEvents(), Lines{"DCEstablished\tbob"});
  }
}

// While every slot is held, the oldest connection that has not greeted
// makes room for the new one, so the real peer is never refused.
TEST_F(HostileDirectIm, AFullListenerMakesRoomForTheNextConnection) {
  ProposeToBob();
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(Offer());
    h.net().AdvanceClock(100ms);
  }
  ASSERT_TRUE(std::all_of(idle.begin(), idle.end(), [&](int i) { return Open(i); }));
  const int peer = Offer();
  ASSERT_TRUE(Open(peer)) << "the ninth connection is refused while eight sit idle";
  EXPECT_FALSE(Open(idle.front())) << "the oldest idle connection made room";
  for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_TRUE(Open(idle[i]));
  h.Deliver(peer, Greeting());
  EXPECT_EQ(h.TakeEvents(), Lines{"DCEstablished\tbob"});
}

// --- 5: the peer table forgets proposals nobody answers ------------------------

TEST_F(HostileDirectIm, UnansweredProposalsAreForgotten) {
  struct Case {
    const char* what;
    bool signOff;    // every proposer signs off (03,0C)
    bool cancel;     // every proposer cancels
    bool wait;       // the proposals' lifetime passes
  } cases[] = {
      {"proposers signed off", true, false, false},
      {"proposers cancelled", false, true, false},
      {"lifetime passed", false, false, true},
      {"table full of fresh proposals", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DimRig r;
    EngineHarness& e = r.h;
    for (std::size_t i = 0; i < kPeerTable; ++i) {
      e.DeliverSnac(1, DirectImProposal(CookieOf(static_cast<int>(i)), "user" + std::to_string(i)));
      e.net().AdvanceClock(10ms);
    }
    EXPECT_EQ(e.TakeEvents().size(), kPeerTable);
    for (std::size_t i = 0; i < kPeerTable; ++i) {
      if (c.signOff) e.DeliverSnac(1, Departure("user" + std::to_string(i)));
      if (c.cancel) e.DeliverSnac(1, DirectImCancel(CookieOf(static_cast<int>(i)), "user" + std::to_string(i)));
    }
    if (c.wait) e.net().AdvanceClock(kProposalLife);
    e.TakeEvents();
    // A new proposal is taken, and one of ours can be made.
    e.DeliverSnac(1, DirectImProposal(CookieOf(999), "late"));
    EXPECT_EQ(e.TakeEvents(), Lines{"IncomingDCRequest\tlate"});
    EXPECT_NO_THROW(e.engine().SendDirectIMRequest("carol", "127.0.0.1")) << "the peer table is still full";
    EXPECT_EQ(e.TakeSnacs(1).size(), 1u);
    if (c.signOff || c.cancel || c.wait) {
      EXPECT_THROW(e.engine().RejectDC("user50"), std::invalid_argument) << "a forgotten proposal is still there";
    } else {
      // Full of fresh ones: only the oldest went.
      EXPECT_THROW(e.engine().RejectDC("user0"), std::invalid_argument) << "the oldest proposal should have made room";
      EXPECT_NO_THROW(e.engine().RejectDC("user100"));
    }
  }
}

// A proposal that lives less than its lifetime is still there to accept,
// and once accepted its lifetime no longer runs; one left unanswered goes.
TEST_F(HostileDirectIm, AProposalWithinItsLifetimeCanStillBeAccepted) {
  h.DeliverSnac(1, DirectImProposal(CookieOf(1), "ali"));
  h.DeliverSnac(1, DirectImProposal(CookieOf(2), "ben"));
  h.TakeEvents();
  h.net().AdvanceClock(kProposalLife - 1s);
  h.engine().AcceptDC("ali");
  EXPECT_EQ(h.TakeSnacs(1), std::vector<std::string>{rendezvous::BuildDirectImAcceptance(CookieOf(1), "ali")});
  h.net().AdvanceClock(2s);
  EXPECT_THROW(h.engine().RejectDC("ben"), std::invalid_argument) << "ben's unanswered proposal has not expired";
  EXPECT_EQ(h.TakeEvents(), Lines{}) << "an expired proposal of theirs is no event";
  h.net().CompleteConnect(2);
  EXPECT_EQ(h.TakeEvents(), Lines{"DCEstablished\tali"}) << "the accepted proposal's lifetime still ran";
}

TEST_F(HostileDirectIm, OurOwnProposalsAreBoundedTheSameWay) {
  for (std::size_t i = 0; i < kPeerTable; ++i) h.engine().SendDirectIMRequest("peer" + std::to_string(i), "127.0.0.1");
  const int firstListener = 2;
  ASSERT_EQ(h.net().At(firstListener)->State(), SocketState::Listening);
  h.TakeSnacs(1);
  EXPECT_NO_THROW(h.engine().SendDirectIMRequest("one more", "127.0.0.1")) << "our own proposals fill the table";
  EXPECT_EQ(h.TakeSnacs(1).size(), 1u);
  EXPECT_EQ(h.net().At(firstListener), nullptr) << "the oldest proposal's listener made room";
  h.net().AdvanceClock(kProposalLife + 1s);
  int listening = 0;
  for (int i = 2; i <= h.net().HighestIndex(); ++i) listening += h.net().At(i) != nullptr;
  EXPECT_EQ(listening, 0) << "expired proposals still listen";
}

// --- 7: a cancel acts only with the proposal's peer and cookie ------------------

TEST_F(HostileDirectIm, OnlyThePeersCancelWithItsCookieActs) {
  const std::string theirs = CookieOf(7);
  const std::string other = CookieOf(8);
  struct Case {
    const char* what;
    bool ourProposal;  // our proposal to bob, else bob's to us
    std::string sender;
    bool rightCookie;
  } cases[] = {
      {"another user, another cookie, bob's proposal", false, "mallory", false},
      {"another user, bob's cookie, bob's proposal", false, "mallory", true},
      {"bob, another cookie, bob's proposal", false, "bob", false},
      {"another user, another cookie, our proposal", true, "mallory", false},
      {"another user, our cookie, our proposal", true, "mallory", true},
      {"bob, another cookie, our proposal", true, "bob", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DimRig r;
    EngineHarness& e = r.h;
    const Lines& diag = r.diagnostics;
    std::string k = theirs;
    if (c.ourProposal) {
      e.engine().SendDirectIMRequest("bob", "127.0.0.1");
      k = e.engine().LastMessageCookie();
    } else {
      e.DeliverSnac(1, DirectImProposal(theirs, "bob"));
    }
    e.TakeEvents();
    e.TakeSnacs(1);
    e.DeliverSnac(1, DirectImCancel(c.rightCookie ? k : other, c.sender));
    EXPECT_EQ(e.TakeEvents(), Lines{}) << "a stranger's cancel was taken";
    EXPECT_EQ(diag.size(), 1u) << "the stray cancel is reported to the diagnostics hook";
    // The proposal still stands.
    if (c.ourProposal) {
      ASSERT_NE(e.net().At(2), nullptr);
      EXPECT_EQ(e.net().At(2)->State(), SocketState::Listening);
      e.net().OfferConnection(2);
      e.Deliver(3, directim::BuildOdc2Frame(directim::BuildGreetingFrame(k, "bob")));
      EXPECT_EQ(e.TakeEvents(), Lines{"DCEstablished\tbob"});
    } else {
      e.engine().AcceptDC("bob");
      EXPECT_EQ(e.TakeSnacs(1), std::vector<std::string>{rendezvous::BuildDirectImAcceptance(theirs, "bob")});
    }
  }
}

TEST_F(HostileDirectIm, OnlyThePeersRefusalWithItsCookieActs) {
  ProposeToBob();
  h.DeliverSnac(1, rendezvous::BuildRendezvousRefusal(cookie, "mallory", rendezvous::kRefuseDirectIm).replace(2, 2, Hex("00 0B")));
  EXPECT_EQ(h.TakeEvents(), Lines{});
  EXPECT_EQ(diagnostics.size(), 1u);
  ASSERT_NE(h.net().At(2), nullptr) << "a stranger's refusal closed our listener";
  // bob's own refusal still does.
  h.DeliverSnac(1, rendezvous::BuildRendezvousRefusal(cookie, "bob", rendezvous::kRefuseDirectIm).replace(2, 2, Hex("00 0B")));
  EXPECT_EQ(h.TakeEvents(), Lines{"DCRejected\tbob"});
}

// --- 9: a payload that never ends gives its memory back on the close -----------

std::size_t HeapInUse() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST_F(HostileDirectIm, AHalfReceivedPayloadIsReleasedWithItsConnection) {
  ProposeToBob();
  const int peer = Offer();
  h.Deliver(peer, Greeting());
  ASSERT_EQ(h.TakeEvents(), Lines{"DCEstablished\tbob"});
  // An 8 MiB payload announced, 4 MiB of it sent in 64 KiB pieces.
  std::string header = directim::BuildOdc2Frame(directim::BuildMessageFrame(cookie, "bob", ""));
  header.replace(28, 4, codec::NumToDWord(8u << 20));
  const std::size_t before = HeapInUse();
  h.Deliver(peer, header);
  {
    const std::string piece(64 << 10, 'p');
    for (int i = 0; i < 64; ++i) h.Deliver(peer, piece);
  }
  const std::size_t during = HeapInUse();
  if (during < before + (3u << 20)) GTEST_SKIP() << "this allocator does not report what the heap holds";
  h.net().RemoteClose(peer);
  h.TakeEvents();
  const std::size_t after = HeapInUse();
  EXPECT_LT(after, before + (1u << 20)) << "still held after the close: " << (after - before) << " bytes";
}

// --- 10: a refused connect is reported --------------------------------------------

TEST_F(HostileDirectIm, ARefusedConnectRaisesErrorAndClosesTheEntry) {
  h.DeliverSnac(1, DirectImProposal(CookieOf(3), "ali"));
  h.TakeEvents();
  h.engine().AcceptDC("ali");
  h.TakeSnacs(1);
  h.net().FailConnect(2, 111, "Connection refused");
  const Lines events = h.TakeEvents();
  ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0].rfind("Error\t", 0), 0u) << events[0];
  EXPECT_NE(events[0].find("ali"), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("Connection refused"), std::string::npos) << events[0];
  EXPECT_THROW(h.engine().RejectDC("ali"), std::invalid_argument) << "the entry is still there";
  EXPECT_EQ(h.net().At(2), nullptr);
}

// A connect of ours that never completes fails after the handshake time,
// as a refused one does.
TEST_F(HostileDirectIm, AConnectThatNeverCompletesFailsAfterTheHandshakeTime) {
  h.DeliverSnac(1, DirectImProposal(CookieOf(4), "ali"));
  h.TakeEvents();
  h.engine().AcceptDC("ali");
  h.TakeSnacs(1);
  h.net().AdvanceClock(kHandshake - 1s);
  EXPECT_EQ(h.TakeEvents(), Lines{});
  ASSERT_NE(h.net().At(2), nullptr);
  h.net().AdvanceClock(1s);
  const Lines events = h.TakeEvents();
  ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0].rfind("Error\tdirect IM connection with ali closed: ", 0), 0u) << events[0];
  EXPECT_EQ(h.net().At(2), nullptr);
  EXPECT_THROW(h.engine().RejectDC("ali"), std::invalid_argument);
}

// Each wait ends with what it waits for, and sign-off ends them all: no
// timer is left behind.
TEST(HostileDirectImWaits, NoWaitOutlivesWhatItWaitsFor) {
  DimRig r;
  EngineHarness& e = r.h;
  const std::size_t before = e.net().PendingTimers();
  // Our proposal taken by the peer, after a stranger's connection.
  r.ProposeToBob();
  const int stranger = r.Offer();
  const int peer = r.Offer();
  EXPECT_EQ(e.net().PendingTimers(), before + 3) << "the proposal's lifetime and two handshakes";
  e.Deliver(peer, r.Greeting());
  EXPECT_FALSE(r.Open(stranger));
  EXPECT_EQ(e.net().PendingTimers(), before) << "established: nothing waits";
  // Theirs accepted and connected.
  e.DeliverSnac(1, DirectImProposal(CookieOf(5), "ali"));
  e.engine().AcceptDC("ali");
  e.net().CompleteConnect(e.net().HighestIndex());
  EXPECT_EQ(e.net().PendingTimers(), before) << "connected: nothing waits";
  // Theirs refused, and theirs withdrawn by a cancel.
  e.DeliverSnac(1, DirectImProposal(CookieOf(6), "cy"));
  e.engine().RejectDC("cy");
  e.DeliverSnac(1, DirectImProposal(CookieOf(7), "di"));
  e.DeliverSnac(1, DirectImCancel(CookieOf(7), "di"));
  EXPECT_EQ(e.net().PendingTimers(), before) << "refused or cancelled: nothing waits";
  // Everything waiting at once, then sign-off.
  e.DeliverSnac(1, DirectImProposal(CookieOf(8), "ed"));
  e.DeliverSnac(1, DirectImProposal(CookieOf(9), "flo"));
  e.engine().AcceptDC("flo");
  e.engine().SendDirectIMRequest("gus", "127.0.0.1");
  e.net().OfferConnection(e.net().HighestIndex());
  EXPECT_EQ(e.net().PendingTimers(), before + 4);
  e.engine().LogOff();
  EXPECT_EQ(e.net().PendingTimers(), 0u) << "sign-off left a wait running";
  e.TakeEvents();
  e.net().AdvanceClock(kProposalLife * 2);
  EXPECT_EQ(e.TakeEvents(), Lines{});
  EXPECT_EQ(r.diagnostics, Lines{}) << "a wait ran out after all";
}

}  // namespace
}  // namespace tolvane::testing
