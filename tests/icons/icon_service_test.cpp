// The buddy-art service connection over time: downloads paced by the rate
// class that carries the download request, and a service that is refused,
// fails or closes ending its downloads.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "icons/icon_captures.hpp"
#include "icons/icon_packets.hpp"
#include "icons/icon_state.hpp"
#include "signon/setup_packets.hpp"
#include "signon/signon_flow.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace tolvane::icons {
namespace {

using testing::CapturedIn;
using testing::EngineHarness;
using testing::Hex;
using testing::Snac;
namespace snac = codec::snac;
using Snacs = std::vector<std::string>;
using Events = std::vector<std::string>;
using std::chrono::milliseconds;

std::string Class(std::uint16_t id, std::uint32_t window, std::uint32_t clear, std::uint32_t alert,
                  std::uint32_t limit, std::uint32_t current, std::uint32_t max) {
  return codec::IntToWord(id) + codec::NumToDWord(window) + codec::NumToDWord(clear) + codec::NumToDWord(alert) +
         codec::NumToDWord(limit) + codec::NumToDWord(100) + codec::NumToDWord(current) + codec::NumToDWord(max) +
         codec::NumToDWord(0) + codec::Byte(0);
}

// Class 1 is loose and carries the upload; class 2 is tight (window 4, clear
// and alert 1000, limit 600 so a floor of 800, current 1000) and carries
// the download request: the first download waits 200 ms (at once the level
// would fall to 750), and each after it needs a gap of 800 ms after the one
// before.
std::string TightDownloadRates() {
  return Snac(snac::kRateInfo, Hex("00 02") + Class(1, 80, 2500, 2000, 1500, 6000, 6000) + Class(2, 4, 1000, 1000, 600, 1000, 2000) +
                                   Hex("00 01 00 01 00 10 00 02") + Hex("00 02 00 02 00 10 00 04 00 10 00 06"));
}

void Arrive(EngineHarness& h, const std::string& name) {
  h.DeliverSnac(1, Snac(snac::kBuddyArrived, codec::PrefixByteLen(name) + Hex("00 00 00 01") +
                                                 codec::MakeTLV(0x001D, Hex("00 01 01") + codec::PrefixByteLen(name))));
}

std::string Redirect(std::uint16_t family) {
  return Snac(snac::kServiceRedirect, codec::MakeTLV(0x000D, codec::IntToWord(family)) +
                                          codec::MakeTLV(0x0005, "127.0.0.1:5190") + codec::MakeTLV(0x0006, "cookie"));
}

// The captured redirect and set-up of bob's buddy-art connection at index 2,
// with rates instead of the captured 01,07.
void OpenBart(EngineHarness& h, const std::string& rates) {
  const std::string context = "bob opens the buddy-art service";
  h.Deliver(1, CapturedIn(testing::kNewest, "bos:bob", context, snac::kServiceRedirect).bytes);
  ASSERT_NE(h.net().At(2), nullptr);
  h.net().CompleteConnect(2);
  for (const testing::CapturedFrame& f : CapturedIn(testing::kNewest, "bart:bob", context)) {
    if (f.IsSnac(snac::kRateInfo)) {
      h.TakeSnacs(2);
      h.DeliverSnac(2, rates);
    } else {
      h.Deliver(2, f.bytes);
    }
  }
}

std::string Reply(const std::string& name) {
  return Snac(snac::kBartDownloadReply, codec::PrefixByteLen(name) + Hex("00 01 01") + codec::PrefixByteLen(name) +
                                            Hex("00 01 58"));
}

Events NoIconEvents(const Events& events) {
  Events kept;
  for (const std::string& e : events)
    if (e.rfind("IncomingNoIcon\t", 0) == 0) kept.push_back(e);
  return kept;
}

class IconService : public ::testing::Test {
 protected:
  void SetUp() override {
    h.engine().Settings().keepAliveSeconds = 0;  // the pacing timer alone
    testing::SignOnToMain(h);
    for (const char* name : {"amy", "ben", "cal"}) Arrive(h, name);
    h.TakeEvents();
  }
  EngineHarness h;
};

// A burst of requests goes out no faster than the class of 10,04 allows
// (the connection paces them), one at a time, and none is lost.
TEST_F(IconService, DownloadsArePacedByTheirRateClass) {
  for (const char* name : {"amy", "ben", "cal"}) h.engine().GetBuddyIcon(name);
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
  OpenBart(h, TightDownloadRates());
  h.TakeEvents();
  // At once the level would fall to 750, below the floor.
  Snacs ready = h.TakeSnacs(2);
  ASSERT_EQ(ready.size(), 2u);  // rate acknowledgement and client ready
  EXPECT_EQ(ready[0], signon::BuildRateAcknowledgement());
  EXPECT_EQ(h.net().PendingTimers(), 1u);
  EXPECT_EQ(h.engine().QueuedSnacs(2), 1);
  h.net().AdvanceClock(milliseconds(199));
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  h.net().AdvanceClock(milliseconds(1));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("amy", "amy")});
  // Answered at once: ben waits the whole gap.
  h.DeliverSnac(2, Reply("amy"));
  EXPECT_EQ(h.TakeEvents(), Events{"IncomingBuddyIcon\tamy\tX"});
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  h.net().AdvanceClock(milliseconds(799));
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  h.net().AdvanceClock(milliseconds(1));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("ben", "ben")});
  // Answered after 600 ms: cal waits the rest, 200 ms.
  h.net().AdvanceClock(milliseconds(600));
  h.DeliverSnac(2, Reply("ben"));
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  h.net().AdvanceClock(milliseconds(199));
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  h.net().AdvanceClock(milliseconds(1));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("cal", "cal")});
  // Answered after a long pause: the next goes at once.
  h.net().AdvanceClock(milliseconds(5000));
  h.DeliverSnac(2, Reply("cal"));
  EXPECT_EQ(h.TakeEvents(), (Events{"IncomingBuddyIcon\tben\tX", "IncomingBuddyIcon\tcal\tX"}));
  h.engine().GetBuddyIcon("amy");
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("amy", "amy")});
  EXPECT_EQ(h.net().PendingTimers(), 0u);
}

// The captured classes of the newest release (class 1, window 80, current
// 4761, alert 2000, carries the set-up and 10,04) let every download that
// can wait go out back to back: after the acknowledgement and the client
// ready, 66 SNACs keep the level (79/80 of the last, rounded down) at 2000
// or above, and at most 64 downloads wait.
TEST_F(IconService, CapturedClassesLetEveryQueuedDownloadGoBackToBack) {
  constexpr int kBurst = static_cast<int>(IconState::kMaxQueuedDownloads);
  for (int i = 0; i < kBurst; ++i) Arrive(h, "u" + std::to_string(i));
  for (int i = 0; i < kBurst; ++i) h.engine().GetBuddyIcon("u" + std::to_string(i));
  const Snacs setUp = testing::OpenCapturedBart(h, 2, testing::kNewest, "bob");
  ASSERT_FALSE(setUp.empty());
  EXPECT_EQ(setUp.back(), BuildIconDownload("u0", "u0"));
  for (int i = 1; i < kBurst; ++i) {
    h.DeliverSnac(2, Reply("u" + std::to_string(i - 1)));
    ASSERT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("u" + std::to_string(i), "u" + std::to_string(i))}) << i;
  }
  EXPECT_EQ(h.net().PendingTimers(), 0u);
}

// A 01,0A on the buddy-art connection changes the class its requests are
// paced by: "limited" at level 800 holds the next download to the clear
// level (1000 * 4 - 3 * 800 = 1600 ms instead of 800 to the floor),
// and the main connection is untouched.
TEST_F(IconService, ARateChangeOnTheServiceConnectionPacesItsDownloads) {
  for (const char* name : {"amy", "ben"}) h.engine().GetBuddyIcon(name);
  h.TakeSnacs(1);
  OpenBart(h, TightDownloadRates());
  h.net().AdvanceClock(milliseconds(200));
  EXPECT_EQ(h.TakeSnacs(2).back(), BuildIconDownload("amy", "amy"));
  h.TakeEvents();
  h.DeliverSnac(2, Snac(snac::kRateChange, Hex("00 03") + Class(2, 4, 1000, 1000, 600, 800, 2000)));
  h.DeliverSnac(2, Reply("amy"));
  EXPECT_EQ(h.TakeEvents(), Events{"IncomingBuddyIcon\tamy\tX"}) << "RateLimitChange belongs to the main connection";
  h.net().AdvanceClock(milliseconds(1599));
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  h.net().AdvanceClock(milliseconds(1));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("ben", "ben")});
}

// LogOff drops a download that waits for its class: it never goes out.
TEST_F(IconService, LogOffDropsADownloadWaitingForItsClass) {
  h.engine().GetBuddyIcon("amy");
  h.TakeSnacs(1);
  OpenBart(h, TightDownloadRates());
  h.TakeSnacs(2);
  ASSERT_EQ(h.engine().QueuedSnacs(2), 1);
  h.engine().LogOff();
  h.TakeEvents();
  h.TakeSnacs(2);
  EXPECT_EQ(h.engine().QueuedSnacs(2), 0);
  h.net().AdvanceClock(std::chrono::seconds(10));
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  EXPECT_TRUE(h.TakeEvents().empty());
}

// Every way the service goes away before the downloads are answered: each
// download ends with one IncomingNoIcon, in order, and the next
// GetBuddyIcon asks for the service again.
TEST_F(IconService, ALostServiceEndsItsDownloadsAndIsAskedForAgain) {
  struct Case {
    const char* what;
    std::function<void(EngineHarness&)> lose;
    Events noIcons = {"IncomingNoIcon\tamy", "IncomingNoIcon\tben"};
    // After the service was asked for again.
    std::function<void(EngineHarness&)> after = [](EngineHarness&) {};
  };
  const Case cases[] = {
      {"01,01 on the main connection", [](EngineHarness& e) { e.DeliverSnac(1, Snac(snac::kGenericError, Hex("00 05"))); }},
      {"a redirect for another service", [](EngineHarness& e) { e.DeliverSnac(1, Redirect(0x0007)); },
       {"IncomingNoIcon\tamy", "IncomingNoIcon\tben"},
       [](EngineHarness& e) {
         // A redirect for a service nobody asked for is not followed: no
         // connection comes up to take the downloads.
         EXPECT_EQ(e.net().At(2), nullptr);
       }},
      {"the connection fails",
       [](EngineHarness& e) {
         e.DeliverSnac(1, Redirect(0x0010));
         e.net().FailConnect(2, 111, "Connection refused");
       }},
      {"the server closes before ready",
       [](EngineHarness& e) {
         e.DeliverSnac(1, Redirect(0x0010));
         e.net().CompleteConnect(2);
         e.net().RemoteClose(2);
       }},
      {"the server closes with a download under way",
       [](EngineHarness& e) {
         OpenBart(e, TightDownloadRates());
         e.net().AdvanceClock(milliseconds(200));
         EXPECT_EQ(e.TakeSnacs(2).back(), BuildIconDownload("amy", "amy"));
         e.net().RemoteClose(2);
       }},
      {"the server closes while the next download waits for its class",
       [](EngineHarness& e) {
         OpenBart(e, TightDownloadRates());
         e.net().AdvanceClock(milliseconds(200));
         e.DeliverSnac(2, Reply("amy"));
         EXPECT_EQ(e.TakeEvents().back(), "IncomingBuddyIcon\tamy\tX");
         EXPECT_EQ(e.net().PendingTimers(), 1u);
         EXPECT_EQ(e.engine().QueuedSnacs(2), 1);
         e.net().RemoteClose(2);
         EXPECT_EQ(e.net().PendingTimers(), 0u);
       },
       Events{"IncomingNoIcon\tben"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness e;
    e.engine().Settings().keepAliveSeconds = 0;  // the pacing timer alone
    testing::SignOnToMain(e);
    for (const char* name : {"amy", "ben"}) Arrive(e, name);
    e.engine().GetBuddyIcon("amy");
    e.engine().GetBuddyIcon("ben");
    e.TakeEvents();
    ASSERT_EQ(e.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
    c.lose(e);
    EXPECT_EQ(NoIconEvents(e.TakeEvents()), c.noIcons);
    e.engine().GetBuddyIcon("ben");
    EXPECT_EQ(e.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
    c.after(e);
    EXPECT_TRUE(NoIconEvents(e.TakeEvents()).empty());
  }
}

}  // namespace
}  // namespace tolvane::icons
