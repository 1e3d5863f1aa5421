// An engine's burst of IMs against the loopback server enforcing the newest
// real release's classes (a hundred times faster): every IM arrives, in
// order, with no "limited" and the session up, because the engine paces
// them by the classes the server gave it.  The same burst with pacing off
// is limited and loses IMs, so the server here does enforce.
#include "support/e2e_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

testserver::ServerOptions Enforcing() {
  testserver::ServerOptions o;
  o.accounts = {{"alice", "secret1", "alice@example.com"}, {"bob", "secret2", "bob@example.com"}};
  o.enforceRates = true;
  o.rateScale = 100;
  return o;
}

class PacedBurst : public ::testing::Test, protected testing::E2eSession {
 protected:
  PacedBurst() : E2eSession(Enforcing(), {}, 15s) {}
};

TEST_F(PacedBurst, TwentyIMsAllArriveInOrderAndTheSessionStaysUp) {
  for (const bool pacing : {true, false}) {
    SCOPED_TRACE(pacing ? "paced" : "pacing off");
    testing::E2eUser alice(io), bob(io);
    bob.engine.Settings().pacing = pacing;
    SignOn(alice, "alice", "secret1", "alice");
    SignOn(bob, "bob", "secret2", "bob");
    ASSERT_TRUE(RunUntil([&] { return Online("alice"); }));
    const std::size_t mark = bob.Mark();
    constexpr int kBurst = 20;
    for (int i = 0; i < kBurst; ++i) bob.engine.SendICBMMessage("alice", "burst " + std::to_string(i));
    const auto received = [&] {
      return std::count_if(alice.events.begin(), alice.events.end(),
                           [](const std::string& e) { return e.rfind("IncomingIM\tbob\tburst ", 0) == 0; });
    };
    // Paced: 3 at once, then 22.6 ms and one every 50 ms; unpaced the
    // server cuts some off at once.
    RunUntil([&] { return received() == kBurst || bob.SawSince(mark, "ConnectionClosed\t1"); });
    const auto settle = std::chrono::steady_clock::now() + 300ms;
    RunUntil([&] { return std::chrono::steady_clock::now() > settle; });  // none late
    if (!pacing) {
      EXPECT_LT(received(), kBurst) << "the server enforces its classes";
      EXPECT_TRUE(bob.SawSince(mark, "RateLimitChange\t2\tfalse")) << bob.Dump();
      continue;
    }
    ASSERT_EQ(received(), kBurst) << alice.Dump();
    int next = 0;
    for (const std::string& e : alice.events) {
      if (e.rfind("IncomingIM\tbob\tburst ", 0) == 0) {
        EXPECT_EQ(e, "IncomingIM\tbob\tburst " + std::to_string(next++));
      }
    }
    EXPECT_FALSE(bob.SawSince(mark, "RateLimitChange\t2\tfalse")) << bob.Dump();
    EXPECT_FALSE(bob.SawSince(mark, "ConnectionClosed\t1"));
    EXPECT_TRUE(bob.engine.LoggedIn());
    alice.engine.LogOff();
    bob.engine.LogOff();
  }
}

}  // namespace
}  // namespace tolvane
