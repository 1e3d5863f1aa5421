// While the engine is paused it takes nothing off its sockets: no event for
// what arrives; resuming hands on everything buffered, in order, and a pause
// taken inside an event leaves the rest of that delivery buffered.
#include "support/engine_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 04,01 error reply: the engine raises Error("User Not Online") for it.
std::string NotOnline(int sequence) {
  return ServerFrame(2, Snac(codec::snac::kIcbmError, Hex("00 04")), sequence);
}

TEST(PauseReadingTest, NothingIsReadWhilePausedAndEverythingInOrderAfter) {
  EngineHarness h;
  h.Connect(1);
  h.engine().PauseReading(true);
  EXPECT_TRUE(h.engine().ReadingPaused());
  const std::string third = NotOnline(3);
  h.Deliver(1, NotOnline(1) + NotOnline(2) + third.substr(0, 7));
  EXPECT_THAT(h.TakeEvents(), IsEmpty());

  h.engine().PauseReading(false);
  EXPECT_FALSE(h.engine().ReadingPaused());
  EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online",
                                          "RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online"));
  // The incomplete frame stayed buffered and completes as usual.
  h.Deliver(1, third.substr(7));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online"));
}

class PausingEvents : public TolvaneEvents {
 public:
  Tolvane* engine = nullptr;
  std::vector<std::string> errors;
  void Error(const std::string& text) override {
    errors.push_back(text + " " + std::to_string(errors.size() + 1));
    if (errors.size() == 1) engine->PauseReading(true);
  }
};

TEST(PauseReadingTest, APauseInsideAnEventLeavesTheRestOfTheDeliveryBuffered) {
  EngineHarness h;
  PausingEvents events;
  events.engine = &h.engine();
  h.Connect(1);
  h.engine().SetEvents(&events);
  h.Deliver(1, NotOnline(1) + NotOnline(2) + NotOnline(3));
  EXPECT_THAT(events.errors, ElementsAre("User Not Online 1"));
  // The same while still paused: more bytes only pile up.
  h.Deliver(1, NotOnline(4));
  EXPECT_THAT(events.errors, ElementsAre("User Not Online 1"));

  h.engine().PauseReading(false);
  EXPECT_THAT(events.errors, ElementsAre("User Not Online 1", "User Not Online 2", "User Not Online 3",
                                         "User Not Online 4"));
  h.engine().SetEvents(nullptr);
}

}  // namespace
}  // namespace tolvane::testing
