// Reporting frames to the host, SNAC error texts and the greeting answer.
#include "support/engine_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Dispatcher, SnacErrorsUseTheLowByteOfTheCodeOnly) {
  struct Case {
    int family;
    const char* code;
    std::vector<std::string> events;
  } cases[] = {
      {0x0004, "00 04", {"Error\tUser Not Online"}},
      {0x0004, "01 04", {"Error\tUser Not Online"}},
      {0x0004, "80 05", {"Error\tRequested service unavailable"}},
      {0x0004, "00 19", {}},
      {0x0004, "00 00", {}},
      {0x0000, "00 04", {}},  // family 0 is no error reply
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.Connect(1);
    h.DeliverSnac(1, Snac(codec::snac::ErrorOf(static_cast<std::uint16_t>(c.family)), Hex(c.code)));
    EXPECT_EQ(h.TakeEvents(), c.events) << c.family << " " << c.code;
  }
}

TEST(Dispatcher, ServiceConnectionsReportErrorsToo) {
  EngineHarness h;
  h.Connect(2);
  h.DeliverSnac(2, Snac(codec::snac::kDirectoryError, Hex("00 05")));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("Error\tRequested service unavailable"));
}

TEST(Dispatcher, TheHostMayRewriteAFrameBeforeItIsInterpreted) {
  class Rewriting : public TolvaneEvents {
   public:
    std::vector<std::string> errors;
    void IncomingPacket(int& index, std::string& frame) override {
      if (frame.size() > 17) frame[17] = 0x0e;  // the error code's low byte
      index = 2;
    }
    void Error(const std::string& text) override { errors.push_back(text); }
  } events;
  EngineHarness h;
  h.engine().SetEvents(&events);
  h.Connect(1);
  h.Connect(2);
  h.DeliverSnac(1, Snac(codec::snac::kIcbmError, Hex("00 04")));
  EXPECT_THAT(events.errors, ElementsAre("Incorrect Packet format"));
  h.engine().SetEvents(nullptr);
}

TEST(Dispatcher, FramesReadAsTheHostLeftThemWhenItGrowsThemOrDeliversMoreInBetween) {
  // The frame buffer is reused from frame to frame: a frame the host makes
  // longer, and a frame that arrives while another one's events run, are
  // each read as they stand.
  class Meddling : public TolvaneEvents {
   public:
    EngineHarness* h = nullptr;
    std::vector<std::string> errors;
    int packets = 0;
    void IncomingPacket(int&, std::string& frame) override {
      ++packets;
      if (packets == 1) {
        // Grows the first frame: its error code becomes the one behind it.
        frame += std::string(300, 'x');
        frame[16] = 0x00;
        frame[17] = 0x0e;
        h->DeliverSnac(1, Snac(codec::snac::kIcbmError, Hex("00 05")));
      }
    }
    void Error(const std::string& text) override { errors.push_back(text); }
  } events;
  EngineHarness h;
  events.h = &h;
  h.engine().SetEvents(&events);
  h.Connect(1);
  h.DeliverSnac(1, Snac(codec::snac::kIcbmError, Hex("00 04")));
  h.DeliverSnac(1, Snac(codec::snac::kIcbmError, Hex("00 04")));
  EXPECT_EQ(events.packets, 3);
  EXPECT_THAT(events.errors, ElementsAre("Requested service unavailable", "Incorrect Packet format", "User Not Online"));
  h.engine().SetEvents(nullptr);
}

TEST(Dispatcher, TheHostMayBlankAFrame) {
  class Blanking : public TolvaneEvents {
   public:
    int errors = 0;
    void IncomingPacket(int&, std::string& frame) override { frame.clear(); }
    void Error(const std::string&) override { ++errors; }
  } events;
  EngineHarness h;
  h.engine().SetEvents(&events);
  h.Connect(1);
  h.DeliverSnac(1, Snac(codec::snac::kIcbmError, Hex("00 04")));
  EXPECT_EQ(events.errors, 0);
  h.engine().SetEvents(nullptr);
}

TEST(Dispatcher, FramesOfConnectionsWithoutHandlersOnlyReachTheHost) {
  EngineHarness h;
  h.RecordPackets(true);
  h.Connect(2);
  h.DeliverSnac(2, Snac(codec::snac::kIncomingMessage, Hex("00 00 00 00 00 00 00 00 00 01")));
  const auto events = h.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("IncomingPacket\t2\t", 0), 0u);
  EXPECT_THAT(h.net().TakeSent(2), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
