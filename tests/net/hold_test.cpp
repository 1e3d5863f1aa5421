// A held connection (a new session being set up on it): SNACs wait in a
// queue of their own whatever the socket's state, the set-up's own frames
// pass, the queue is bounded, and it ends by handing back or reporting what
// waited.
#include "net/connections.hpp"

#include "support/connections_rig.hpp"
#include "support/hex.hpp"

#include <tolvane/memory_sockets.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using Rig = ConnectionsRig;

std::string Snac(int n) { return Hex("00 04 00 06 00 00 00 00 00 00") + std::string(1, static_cast<char>(n)); }

TEST(Hold, SnacsWaitWhateverTheSocketAndTheSetUpPasses) {
  Rig r;
  r.net->Hold(1);
  EXPECT_TRUE(r.net->IsHeld(1));
  r.net->SendPacket(1, 2, Snac(1));  // no connection up at all
  r.net->Connect(1, "bos.test", 5190);
  r.mem->CompleteConnect(1);
  r.net->SendPacket(1, 2, Snac(2));
  r.net->SendPacket(1, 5, "");             // other channels are not held
  r.net->SendSetupPacket(1, 2, Snac(9));  // the new session's set-up
  const std::vector<std::string> sent = r.mem->TakeSends(1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Hex("2a 05 00 01 00 00"));
  EXPECT_EQ(sent[1].substr(6), Snac(9));
  EXPECT_EQ(r.net->HeldSnacs(1), 2u);
  EXPECT_TRUE(r.up.dropped.empty());

  // What waited in the pacing queue when the connection went goes first.
  r.net->HoldBack(1, {Snac(0)});
  EXPECT_EQ(r.net->TakeHeld(1), (std::vector<std::string>{Snac(0), Snac(1), Snac(2)}));
  EXPECT_FALSE(r.net->IsHeld(1));
  r.net->SendPacket(1, 2, Snac(3));
  EXPECT_EQ(r.mem->TakeSends(1).size(), 1u) << "no longer held";
}

TEST(Hold, TheBoundThrowsAndDroppingReportsWhatWaited) {
  Rig r;
  r.net->SetMaxQueuedSnacs(2);
  r.net->Hold(1);
  r.net->Hold(1);  // once is enough
  r.net->SendPacket(1, 2, Snac(1));
  r.net->SendPacket(1, 2, Snac(2));
  EXPECT_THROW(r.net->SendPacket(1, 2, Snac(3)), std::length_error);
  EXPECT_THROW(r.net->SendPacket(7, 2, Snac(3)), std::out_of_range) << "an index not held is as ever";
  r.net->DropHeld(1);
  ASSERT_EQ(r.up.unsent.size(), 1u);
  EXPECT_EQ(r.up.unsent[0].second, (std::vector<std::string>{Snac(1), Snac(2)}));
  r.net->DropHeld(1);
  EXPECT_EQ(r.up.unsent.size(), 1u) << "nothing left to report";

  r.net->Hold(1);
  r.net->SendPacket(1, 2, Snac(4));
  r.net->Reset();
  ASSERT_EQ(r.up.unsent.size(), 2u) << "sign-off drops the hold";
  EXPECT_EQ(r.up.unsent[1].second, std::vector<std::string>{Snac(4)});
  EXPECT_FALSE(r.net->IsHeld(1));
}

// A connection closed once what waits for its rate class has left: the
// SNACs go at their times, then the closing frame, then the close; with
// nothing waiting it closes at once.
TEST(KillWhenSent, WhatWaitsLeavesBeforeTheClose) {
  Rig r;
  r.net->Connect(2, "room.test", 5190);
  r.mem->CompleteConnect(2);
  // Window 4, level 1000, limit 600 and alert 1000, so the floor is 800
  // (one SNAC with no gap takes 800 to the limit): the first SNAC waits
  // 200 ms, the next 800.
  const net::RateClassLevels tight{1, 4, 1100, 1000, 600, 100, 1000, 2000};
  r.net->SetRateClasses(2, std::span(&tight, 1), {});
  r.net->SendPacket(2, 2, Snac(1));
  r.net->SendPacket(2, 2, Snac(2));
  r.net->KillWhenSent(2);
  EXPECT_TRUE(r.mem->TakeSends(2).empty());
  EXPECT_NE(r.mem->At(2), nullptr);
  r.mem->AdvanceClock(std::chrono::milliseconds(199));
  EXPECT_TRUE(r.mem->TakeSends(2).empty());
  r.mem->AdvanceClock(std::chrono::milliseconds(1));
  EXPECT_EQ(r.mem->TakeSends(2).size(), 1u);
  r.mem->AdvanceClock(std::chrono::milliseconds(800));
  const std::vector<std::string> last = r.mem->TakeSends(2);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].substr(6), Snac(2));
  EXPECT_EQ(last[1].substr(0, 2), Hex("2a 04")) << "then the closing frame";
  EXPECT_EQ(r.mem->At(2), nullptr) << "and the slot is gone";
  EXPECT_TRUE(r.up.unsent.empty());

  r.net->Connect(3, "room.test", 5190);
  r.mem->CompleteConnect(3);
  r.net->KillWhenSent(3);
  EXPECT_EQ(r.mem->At(3), nullptr) << "nothing waited: at once";
}

}  // namespace
}  // namespace tolvane::testing
