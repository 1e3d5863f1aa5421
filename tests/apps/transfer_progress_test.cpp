/*
 * Checks the progress display in two layers: the pure text of a line, then the throttling of
 * redraws, with time points passed in so that no test has to sleep.
 */
#include "apps/transfer_progress.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tolvane::app {
namespace {

using namespace std::chrono_literals;

TEST(TransferProgress, LineShowsPercentBytesRateAndTimeLeft) {
  // Half of 24 cells are filled; 512 KiB in 0.5 s is 1.0 MiB/s, and the remaining half second
  // shows as 0:01.
  EXPECT_EQ(ProgressLine(512 << 10, 1 << 20, 0.5),
            "[############............]  50%  512.0 KiB / 1.0 MiB  1.0 MiB/s  0:01 left");
  EXPECT_EQ(ProgressLine(1 << 20, 1 << 20, 2.0), "[########################] 100%  1.0 MiB / 1.0 MiB  512.0 KiB/s");
  EXPECT_EQ(ProgressLine(0, 0, 0), "[########################] 100%  0 B / 0 B");
}

// At most one drawing per 100 ms, whatever the number of updates; the last
// byte is always drawn.
TEST(TransferProgress, RedrawsAtMostTenTimesASecond) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  TransferProgress bar(sink, /*enabled=*/true);
  const ProgressClock::time_point t0{};
  bar.Start(1000, t0);
  int drawn = 0;
  // Drawings at 0, 100, ... 900 ms make ten.
  for (int ms = 0; ms < 1000; ++ms) drawn += bar.Update(ms, t0 + std::chrono::milliseconds(ms)) ? 1 : 0;
  EXPECT_EQ(drawn, 10);
  EXPECT_TRUE(bar.Update(1000, t0 + 1001ms));
  bar.Finish();
  std::fclose(sink);

  TransferProgress off(stderr, /*enabled=*/false);
  off.Start(10);
  EXPECT_FALSE(off.Update(10));
}

}  // namespace
}  // namespace tolvane::app
