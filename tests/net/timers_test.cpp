// The timers of both socket arrays: the manual clock of the memory array,
// and steady timers on the Asio array's io_context.
#include <tolvane/memory_sockets.hpp>
#include <tolvane/sockets.hpp>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using std::chrono::milliseconds;

TEST(MemoryClock, RunsTimersInDueOrderOnlyWhenAdvanced) {
  auto array = MakeMemorySocketArray();
  std::vector<std::string> ran;
  const auto note = [&](std::string what) {
    return [&ran, &array, what] { ran.push_back(what + "@" + std::to_string(array->Now().count())); };
  };
  array->StartTimer(milliseconds(30), note("c"));
  array->StartTimer(milliseconds(10), note("a"));
  array->StartTimer(milliseconds(10), note("b"));  // same time: in start order
  const TimerId cancelled = array->StartTimer(milliseconds(20), note("x"));
  array->StartTimer(milliseconds(-5), note("now"));  // due at once, but only when the clock moves
  array->CancelTimer(cancelled);
  array->CancelTimer(cancelled);  // twice: ignored
  array->CancelTimer(12345);      // unknown: ignored
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(array->PendingTimers(), 4u);
  // A timer started by a running one that falls due within the step runs too.
  array->StartTimer(milliseconds(15), [&] { array->StartTimer(milliseconds(5), note("chained")); });
  array->AdvanceClock(milliseconds(25));
  EXPECT_EQ(ran, (std::vector<std::string>{"now@0", "a@10", "b@10", "chained@20"}));
  EXPECT_EQ(array->Now(), milliseconds(25));
  array->AdvanceClock(milliseconds(5));
  EXPECT_EQ(ran.back(), "c@30");
  EXPECT_EQ(array->PendingTimers(), 0u);
}

TEST(AsioTimers, FireOnTheContextAndNeverAfterCancelOrDestruction) {
  boost::asio::io_context io;
  std::vector<int> ran;
  {
    auto array = MakeAsioSocketArray(io);
    array->StartTimer(milliseconds(2), [&] { ran.push_back(2); });
    array->StartTimer(milliseconds(0), [&] { ran.push_back(0); });
    const TimerId cancelled = array->StartTimer(milliseconds(1), [&] { ran.push_back(1); });
    array->CancelTimer(cancelled);
    EXPECT_TRUE(ran.empty());  // never from inside StartTimer
    // Bounded: the io_context runs out of work once both have fired.
    io.run_for(std::chrono::seconds(5));
    EXPECT_EQ(ran, (std::vector<int>{0, 2}));
    // A timer whose completion may already be queued, then the array goes.
    array->StartTimer(milliseconds(0), [&] { ran.push_back(9); });
    array->StartTimer(milliseconds(60000), [&] { ran.push_back(10); });
  }
  io.restart();
  io.run_for(std::chrono::seconds(5));
  EXPECT_EQ(ran, (std::vector<int>{0, 2}));
}

}  // namespace
}  // namespace tolvane
