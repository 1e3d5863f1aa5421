// Reads lines from a file descriptor on a thread of its own and hands each
// one, without its line end (LF or CR LF), to a callback on that thread.
// Stop() wakes the thread even while it waits for input, so it can always
// be joined.
//
// Back-pressure: every line handed over counts as buffered until the
// consumer calls Consumed(); while the buffered lines reach the bound, the
// thread reads nothing more.  A line longer than kMaxLineBytes is not
// handed over: onTooLong runs for it instead and its bytes are skipped up
// to its line end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tolvane::app {

inline constexpr std::size_t kMaxLineBytes = 1 << 20;

// Cuts a byte stream into lines in time linear in its length.  Pure; the
// reader below feeds it what it reads.
class LineSplitter {
 public:
  using LineFn = std::function<void(std::string line)>;
  using TooLongFn = std::function<void()>;

  explicit LineSplitter(std::size_t maxLine = kMaxLineBytes) : maxLine_(maxLine) {}
  void Feed(std::string_view bytes, const LineFn& onLine, const TooLongFn& onTooLong);
  // End of input: the last line when it had no line end.
  void Finish(const LineFn& onLine, const TooLongFn& onTooLong);
  // Bytes held for the line not finished yet (never more than the bound + 1).
  std::size_t Pending() const { return pending_.size(); }

 private:
  std::size_t maxLine_;
  std::string pending_;     // the line so far (a CR at its end included)
  bool skipping_ = false;   // inside a line found too long: dropped up to LF
};

class LineReader {
 public:
  using LineFn = std::function<void(std::string line)>;
  using EndFn = std::function<void()>;
  using TooLongFn = std::function<void()>;

  explicit LineReader(std::size_t maxBuffered = 64);
  ~LineReader();  // stops and joins
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // onEnd runs once, after the last line, at end of input or on a read
  // error (not after Stop).
  void Start(int fd, LineFn onLine, EndFn onEnd, TooLongFn onTooLong = {});
  // The consumer is done with one line handed over: any thread.
  void Consumed();
  void Stop();

 private:
  void Run(int fd, const LineFn& onLine, const EndFn& onEnd, const TooLongFn& onTooLong);
  // Waits until fewer than the bound are buffered; false when stopped.
  bool WaitForRoom();

  int wake_[2] = {-1, -1};
  std::thread thread_;
  const std::size_t maxBuffered_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::size_t buffered_ = 0;
  bool stopping_ = false;
};

}  // namespace tolvane::app
