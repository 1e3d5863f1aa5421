// Reads lines from a file descriptor on a thread of its own and hands each
// one, without its line end (LF or CR LF), to a callback on that thread.
// Stop() wakes the thread even while it waits for input, so it can always
// be joined.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace tolvane::app {

class LineReader {
 public:
  using LineFn = std::function<void(std::string line)>;
  using EndFn = std::function<void()>;

  LineReader();
  ~LineReader();  // stops and joins
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // onEnd runs once, after the last line, at end of input or on a read
  // error (not after Stop).
  void Start(int fd, LineFn onLine, EndFn onEnd);
  void Stop();

 private:
  void Run(int fd, LineFn onLine, EndFn onEnd);

  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace tolvane::app
