// Reporting frames to the host, SNAC error texts and the greeting answer.
#include "support/engine_harness.hpp"

#include "codec/snac.hpp"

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
      {0x0004, "00 04", {"RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online"}},
      {0x0004, "01 04", {"RequestError\t1\t4\t0\t260\tUser Not Online", "Error\tUser Not Online"}},
      {0x0004, "80 05",
       {"RequestError\t1\t4\t0\t32773\tRequested service unavailable", "Error\tRequested service unavailable"}},
      {0x0004, "00 19", {"RequestError\t1\t4\t0\t25\t"}},  // no text: no Error
      {0x0004, "00 00", {"RequestError\t1\t4\t0\t0\t"}},
      {0x0004, "00", {}},  // no code word: no error reply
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
  EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t2\t15\t0\t5\tRequested service unavailable",
                                          "Error\tRequested service unavailable"));
}

// RequestError names the refused request: the connection, the family and
// the request id of the reply (the server's copy of the request's), so a
// host with requests of several services in flight knows which one failed.
TEST(Dispatcher, RequestErrorNamesTheFamilyAndRequestIdOfTheRefusedRequest) {
  struct Case {
    int index;
    codec::SnacId id;
    std::uint32_t requestId;
    const char* code;
    std::string event;
  } cases[] = {
      {1, codec::snac::ErrorOf(0x0002), 0x216E0015, "00 04", "RequestError\t1\t2\t560857109\t4\tUser Not Online"},
      {2, codec::snac::ErrorOf(0x000F), 0x72840002, "00 0e", "RequestError\t2\t15\t1921253378\t14\tIncorrect Packet format"},
      {3, codec::snac::ErrorOf(0x000D), 0x00000000, "00 0d", "RequestError\t3\t13\t0\t13\tRequest denied"},
      // A request id with the top bit set comes as a negative number.
      {1, codec::snac::ErrorOf(0x0013), 0xFFFFFFFE, "00 14", "RequestError\t1\t19\t-2\t20\tNo match"},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.Connect(c.index);
    h.DeliverSnac(c.index, codec::SnacHeader(c.id, 0, c.requestId) + Hex(c.code));
    const std::vector<std::string> events = h.TakeEvents();
    ASSERT_EQ(events.size(), 2u) << c.event;
    EXPECT_EQ(events[0], c.event);
    EXPECT_EQ(events[1].rfind("Error\t", 0), 0u) << "Error follows: " << events[1];
  }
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
