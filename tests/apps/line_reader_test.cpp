// The line splitter and the reader's back-pressure.
#include "apps/line_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

namespace tolvane::app {
namespace {

using ::testing::ElementsAre;

struct Split {
  std::vector<std::string> lines;
  int tooLong = 0;
};

Split SplitPieces(const std::vector<std::string>& pieces, std::size_t bound) {
  Split out;
  LineSplitter s(bound);
  const auto line = [&](std::string l) { out.lines.push_back(std::move(l)); };
  const auto tooLong = [&] { ++out.tooLong; };
  for (const std::string& p : pieces) s.Feed(p, line, tooLong);
  s.Finish(line, tooLong);
  return out;
}

TEST(LineSplitter, LinesEndsAndTheBound) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    int tooLong;
  } cases[] = {
      {"LF and CR LF, the last line without an end", {"a\nb\r\nc"}, {"a", "b", "c"}, 0},
      {"a line split across reads, CR before the split", {"ab", "c\r", "\nd\n"}, {"abc", "d"}, 0},
      {"empty lines stay", {"\n\r\n\n"}, {"", "", ""}, 0},
      {"exactly the bound", {"12345678\n"}, {"12345678"}, 0},
      {"exactly the bound with CR LF", {"12345678\r", "\n"}, {"12345678"}, 0},
      {"one over the bound is refused and skipped to its end", {"123456789\nok\n"}, {"ok"}, 1},
      {"a long line over many reads is refused once", {"1234", "5678", "9abc", "def\n", "x"}, {"x"}, 1},
      {"over the bound at end of input", {"123456789"}, {}, 1},
      {"a bound-long line with a CR and no LF at the end", {"12345678\r"}, {"12345678"}, 0},
  };
  for (const Case& c : cases) {
    const Split got = SplitPieces(c.pieces, 8);
    EXPECT_EQ(got.lines, c.lines) << c.what;
    EXPECT_EQ(got.tooLong, c.tooLong) << c.what;
  }
}

// A 100 MB line is refused having held no more than the bound: the splitter
// never keeps (or rescans) more than one line's worth.
TEST(LineSplitter, AHugeLineHoldsNoMoreThanTheBound) {
  LineSplitter s;
  int tooLong = 0;
  std::vector<std::string> lines;
  const std::string chunk(4096, 'x');
  std::size_t most = 0;
  for (int i = 0; i < 25600; ++i) {
    s.Feed(chunk, [&](std::string l) { lines.push_back(std::move(l)); }, [&] { ++tooLong; });
    most = std::max(most, s.Pending());
  }
  s.Feed("\nafter\n", [&](std::string l) { lines.push_back(std::move(l)); }, [&] { ++tooLong; });
  EXPECT_EQ(tooLong, 1);
  EXPECT_LE(most, kMaxLineBytes + 1);
  EXPECT_THAT(lines, ElementsAre("after"));
}

// The reader hands over no more than its bound until lines are consumed.
TEST(LineReader, ReadsNoMoreWhileTheBoundIsBuffered) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::atomic<int> handed{0};
  std::atomic<bool> ended{false};
  LineReader reader(4);
  reader.Start(fds[0], [&](std::string) { ++handed; }, [&] { ended = true; });
  // Write far more than the bound; once the reader stops reading, the pipe
  // fills and the writes stop succeeding.
  const std::string lines(256 << 10, '\n');
  std::size_t written = 0;
  for (int round = 0; round < 200 && written < lines.size(); ++round) {
    const ssize_t n = ::write(fds[1], lines.data() + written, lines.size() - written);
    if (n > 0) written += static_cast<std::size_t>(n);
    else ::usleep(1000);
  }
  EXPECT_LT(written, lines.size()) << "the reader read everything with nothing consumed";
  // Whatever came in one read is handed over; never a second read.
  EXPECT_LE(handed.load(), 4 + 4096);
  int consumed = 0;
  // Bounded in time, not in turns: a loaded machine gives the reader's
  // thread fewer of them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (consumed < handed) {
      reader.Consumed();
      ++consumed;
      continue;
    }
    if (written < lines.size()) {
      const ssize_t n = ::write(fds[1], lines.data() + written, lines.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
    } else if (fds[1] >= 0) {
      ::close(fds[1]);
      fds[1] = -1;
    }
    std::this_thread::yield();
  }
  EXPECT_TRUE(ended.load());
  EXPECT_EQ(handed.load(), static_cast<int>(lines.size()));
  reader.Stop();
  ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
}

}  // namespace
}  // namespace tolvane::app
