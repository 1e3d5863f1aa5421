// Commands that need a service connection of their own (administration,
// directory searches, buddy-art downloads, rooms), given while a
// reconnection is under way: nothing can be asked for then, so they wait for
// the new session and are asked for one at a time after it, rooms first;
// if the reconnection stops, each is reported as the request that never
// went.  On the memory sockets with the manual clock.
#include "admin/admin_packets.hpp"
#include "codec/bytes.hpp"
#include "core/service_requests.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "icons/icon_packets.hpp"
#include "signon/setup_packets.hpp"
#include "signon/signon_flow.hpp"
#include "support/admin_flow.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"
#include "support/sign_on_again.hpp"

#include <tolvane/event_lines.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;
using Snacs = std::vector<std::string>;
namespace snac = codec::snac;

// bob is online with an icon, so GetBuddyIcon has a hash to ask for.
void BobArrivesWithAnIcon(EngineHarness& h) {
  h.DeliverSnac(1, Snac(snac::kBuddyArrived, codec::PrefixByteLen("bob") + Hex("00 00 00 01") +
                                                 codec::MakeTLV(0x001D, Hex("00 01 01") + codec::PrefixByteLen("bob"))));
}

// Signed on with reconnect on (and what before does while signed on), the
// main connection lost, its Reconnecting taken: the delay of the first
// attempt.
long long SignOnAndLose(EngineHarness& h, const std::function<void()>& before = {}) {
  h.engine().Settings().reconnect = true;
  h.engine().Settings().keepAliveSeconds = 0;
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  CompleteSignOn(h);
  BobArrivesWithAnIcon(h);
  if (before) before();
  h.TakeFrames(0);
  h.TakeFrames(1);
  h.TakeEvents();
  h.net().RemoteClose(1);
  for (const std::string& e : h.TakeEvents())
    if (e.rfind("Reconnecting\t1\t", 0) == 0) return std::stoll(e.substr(15, e.find('\t', 15) - 15));
  ADD_FAILURE() << "no Reconnecting";
  return 0;
}

// What the host asks for during the gap: a room, an e-mail change, an
// interest search and bob's icon.
void AskDuringTheGap(EngineHarness& h) {
  h.engine().JoinChat("Lounge", 4);
  h.engine().UpdateEmail("new@example.com");
  h.engine().FindByInterest("chess");
  h.engine().GetBuddyIcon("bob");
}

Lines DataDropped(const Lines& events) {
  Lines out;
  for (const std::string& e : events)
    if (e.rfind("DataDropped\t1\t", 0) == 0 && e != "DataDropped\t1\t") out.push_back(e);
  return out;
}

TEST(DeferredServices, WaitForTheNewSessionAndAreAskedForOneAtATimeAfterTheRooms) {
  EngineHarness h;
  const long long delay = SignOnAndLose(h);
  AskDuringTheGap(h);
  EXPECT_TRUE(DataDropped(h.TakeEvents()).empty()) << "nothing is lost while it waits";
  EXPECT_TRUE(h.TakeSnacs(1).empty());

  h.net().AdvanceClock(milliseconds(delay));
  CompleteSignOn(h);
  ASSERT_EQ(h.TakeEvents().back(), "Reconnected\t1");
  Snacs after = h.TakeSnacs(1);
  const auto ready = std::find(after.begin(), after.end(), signon::BuildMainClientReady());
  ASSERT_NE(ready, after.end());
  EXPECT_EQ(Snacs(ready + 1, after.end()), Snacs{signon::BuildServiceRequest(0x000D)})
      << "the room first, alone: the others wait for its connection";

  // The room never comes up: after its time limit the administration
  // request is asked for, and its connection carries the e-mail change.
  h.net().AdvanceClock(milliseconds(15000));
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0007)});
  const Snacs admin = OpenService(h, 2, AdminCapture());
  ASSERT_FALSE(admin.empty());
  EXPECT_EQ(admin.back(), admin::BuildEmailChange("new@example.com"));
  // Its connection is ready: the next one is asked for at once.
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x000F)});
  const Snacs directory = OpenService(h, 3, DirectoryCapture());
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), admin::BuildInterestSearch("chess"));
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)}) << "the buddy-art service last";
  EXPECT_TRUE(DataDropped(h.TakeEvents()).empty());
}

// Right after the new session is up, while it joins its rooms again, a
// command's service waits its turn behind them too (two asks at once would
// share one index); once nothing waits, commands ask at once again.
TEST(DeferredServices, ACommandDuringTheRestoreWaitsItsTurn) {
  EngineHarness h;
  // A room remembered (its join never answered here).
  const long long delay = SignOnAndLose(h, [&] { h.engine().JoinChat("Lounge", 4); });
  h.net().AdvanceClock(milliseconds(delay));
  CompleteSignOn(h);
  ASSERT_EQ(h.TakeEvents().back(), "Reconnected\t1");
  h.TakeSnacs(1);  // the set-up, then the room's 01,04

  h.engine().UpdateEmail("during@restore.test");
  h.engine().JoinChat("Den", 4);
  EXPECT_TRUE(h.TakeSnacs(1).empty()) << "behind the room being joined again";
  h.net().AdvanceClock(milliseconds(15000));
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0007)});
  const Snacs admin = OpenService(h, 2, AdminCapture());
  ASSERT_FALSE(admin.empty());
  EXPECT_EQ(admin.back(), admin::BuildEmailChange("during@restore.test"));
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x000D)}) << "then the room joined meanwhile";
  h.net().AdvanceClock(milliseconds(15000));
  h.TakeSnacs(1);
  h.engine().UpdateEmail("after@restore.test");
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0007)}) << "nothing waits: at once";
}

// The reconnection stops (a wrong password, the host's LogOff, the host's
// own Login): what waited is reported as the service requests that never
// went, and the icon download asks for its service again next time.
TEST(DeferredServices, AreReportedDroppedWhenTheReconnectionStops) {
  struct Case {
    const char* what;
    void (*stop)(EngineHarness&, long long delay);
  };
  const Case cases[] = {
      {"a wrong password",
       [](EngineHarness& e, long long delay) {
         e.net().AdvanceClock(milliseconds(delay));
         e.net().CompleteConnect(0);
         e.DeliverFrame(0, 4, codec::MakeTLV(0x0008, Hex("00 05")));
       }},
      {"LogOff", [](EngineHarness& e, long long) { e.engine().LogOff(); }},
      {"the host signs on itself", [](EngineHarness& e, long long) { e.engine().Login("alice", "secret1", "auth.test", 5190); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    const long long delay = SignOnAndLose(h);
    AskDuringTheGap(h);
    h.TakeEvents();
    c.stop(h, delay);
    const Lines events = h.TakeEvents();
    const auto never = [](std::uint16_t family) {
      return "DataDropped\t1\t" + EscapeBytes(signon::BuildServiceRequest(family));
    };
    EXPECT_EQ(DataDropped(events), (Lines{never(0x0007), never(0x000F), never(0x0010)}))
        << "the room is not a request but a remembered room";
    EXPECT_THAT(events, ::testing::Contains("IncomingNoIcon\tbob")) << "its download ended with the service";
  }
}

// What waits is bounded: past it a command throws and nothing is kept.
TEST(DeferredServices, AreBoundedAndTheNextOneThrows) {
  EngineHarness h;
  SignOnAndLose(h);
  for (std::size_t i = 0; i < core::ServiceRequests::kMaxDeferred; ++i) h.engine().GetAccountInfo(1);
  EXPECT_THROW(h.engine().UpdateEmail("one@too.many"), std::length_error);
  h.engine().LogOff();
  EXPECT_EQ(DataDropped(h.TakeEvents()).size(), core::ServiceRequests::kMaxDeferred);
}

// After a stop and a new sign-on by the host, GetBuddyIcon asks for the
// buddy-art service again: nothing of the dropped request is left behind.
TEST(DeferredServices, ADroppedIconRequestLeavesNothingBehind) {
  EngineHarness h;
  SignOnAndLose(h);
  h.engine().GetBuddyIcon("bob");
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  CompleteSignOn(h);
  BobArrivesWithAnIcon(h);
  h.TakeSnacs(1);
  h.TakeEvents();
  h.engine().GetBuddyIcon("bob");
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
}

}  // namespace
}  // namespace tolvane::testing
