// SentSnacs: the count of SNACs that have left a connection, on in-memory
// sockets.  It counts what the socket was given (paced SNACs when they
// leave, not when queued), never frames of other channels nor SNACs dropped
// or still waiting, and it only grows: a reset or a new connection at the
// index goes on counting, so a caller waiting for a count is never fooled.
#include "net/connections.hpp"

#include "support/connections_rig.hpp"
#include "support/hex.hpp"

#include <tolvane/memory_sockets.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

struct Rig : ConnectionsRig {
  void Connect(int index) { ConnectionsRig::Connect(index, "bos.test"); }
  // One class for everything, as tight as the newest release's IM class.
  void Pace(int index) {
    net::RateClassLevels c;
    c.id = 1;
    c.window = 20;
    c.clear = 5100;
    c.alert = 5000;
    c.limit = 4000;
    c.disconnect = 3000;
    c.current = 6000;
    c.max = 6000;
    const std::vector<net::RateClassLevels> classes{c};
    const std::vector<net::RateClassMember> members{{1, {0x0004, 0x0006}}};
    net->SetRateClasses(index, classes, members);
  }
  // The channel-2 frames given to the socket since the last call.
  std::size_t TakeSnacs(int index) {
    std::size_t n = 0;
    for (const std::string& frame : mem->TakeSends(index))
      if (frame.size() >= 2 && frame[1] == 2) ++n;
    return n;
  }
};

std::string Im(int n) { return Hex("00 04 00 06 00 00 00 00 00 00") + std::string(1, static_cast<char>(n)); }

TEST(SentSnacs, CountsPacedSnacsWhenTheyLeaveNotWhenQueued) {
  Rig r;
  r.Connect(1);
  r.Pace(1);
  constexpr int kBurst = 12;
  for (int i = 0; i < kBurst; ++i) r.net->SendPacket(1, 2, Im(i));
  std::uint64_t given = r.TakeSnacs(1);
  ASSERT_GT(r.net->QueuedSnacs(1), 0u) << "the burst must be paced for the test to mean anything";
  EXPECT_EQ(r.net->SentSnacs(1), given);
  EXPECT_EQ(r.net->SentSnacs(1) + r.net->QueuedSnacs(1), static_cast<std::uint64_t>(kBurst));

  // Each step of the clock: what left is counted, the rest still waits.
  bool grew = false;
  for (int ms = 0; ms < 200000 && r.net->QueuedSnacs(1) > 0; ++ms) {
    r.mem->AdvanceClock(std::chrono::milliseconds(1));
    const std::uint64_t before = given;
    given += r.TakeSnacs(1);
    grew = grew || (given > before && r.net->QueuedSnacs(1) > 0);
    ASSERT_EQ(r.net->SentSnacs(1), given) << "at " << ms << " ms";
    ASSERT_EQ(r.net->SentSnacs(1) + r.net->QueuedSnacs(1), static_cast<std::uint64_t>(kBurst)) << "at " << ms;
  }
  EXPECT_TRUE(grew) << "some left from the queue while others still waited";
  EXPECT_EQ(r.net->QueuedSnacs(1), 0u);
  EXPECT_EQ(r.net->SentSnacs(1), static_cast<std::uint64_t>(kBurst));
}

TEST(SentSnacs, OnlyLeftSnacsCountAndTheCountNeverGoesBack) {
  Rig r;
  EXPECT_EQ(r.net->SentSnacs(1), 0u);
  EXPECT_EQ(r.net->SentSnacs(-1), 0u) << "no such index";
  EXPECT_EQ(r.net->SentSnacs(net::kSlotCount), 0u);

  r.net->SendPacket(1, 2, Im(0));  // not connected: dropped
  EXPECT_EQ(r.up.dropped.size(), 1u);
  EXPECT_EQ(r.net->SentSnacs(1), 0u);

  r.Connect(1);
  r.Connect(2);
  r.net->SendPacket(1, 5, "");   // keep-alive: not a SNAC
  r.net->SendPacket(1, 1, Hex("00 00 00 01"));
  r.net->SendPacket(1, 2, Im(1));
  r.net->SendSetupPacket(1, 2, Im(2));
  r.net->SendPacket(2, 2, Im(3));
  EXPECT_EQ(r.net->SentSnacs(1), 2u);
  EXPECT_EQ(r.net->SentSnacs(2), 1u) << "each connection counts its own";

  // Held SNACs count once they leave, not before.
  r.net->Hold(1);
  r.net->SendPacket(1, 2, Im(4));
  EXPECT_EQ(r.net->SentSnacs(1), 2u);
  for (const std::string& snac : r.net->TakeHeld(1)) r.net->SendPacket(1, 2, snac);
  EXPECT_EQ(r.net->SentSnacs(1), 3u);

  // Queued SNACs reported unsent by a reset are not counted; the count
  // survives the reset and a new connection at the index.
  r.Pace(1);
  for (int i = 0; i < 12; ++i) r.net->SendPacket(1, 2, Im(i));
  const std::uint64_t left = r.net->SentSnacs(1);
  const std::size_t waiting = r.net->QueuedSnacs(1);
  ASSERT_GT(waiting, 0u);
  r.net->Reset();
  EXPECT_EQ(r.up.UnsentCount(), waiting);
  EXPECT_EQ(r.net->SentSnacs(1), left);
  r.net->Kill(1);
  r.Connect(1);
  r.net->SendPacket(1, 2, Im(9));
  EXPECT_EQ(r.net->SentSnacs(1), left + 1);
}

}  // namespace
}  // namespace tolvane::testing
