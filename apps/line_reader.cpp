/*
 * A background thread reads the descriptor in blocks, LineSplitter cuts them into lines, and each
 * line is counted in buffered_ before the callback gets it. That count, raised by the reader and
 * lowered by Consumed, decides whether the next read may start. Stop has to reach the thread in
 * either place where it waits, so it sets stopping_ for the condition variable and writes to a
 * pipe for poll.
 */
#include "apps/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tolvane::app {

void LineSplitter::Feed(std::string_view bytes, const LineFn& onLine, const TooLongFn& onTooLong) {
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, nl);
    if (!skipping_) {
      // A CR before the LF does not count towards the bound.
      const std::size_t room = maxLine_ + 1 - pending_.size();
      // pending_ never exceeds maxLine_ + 1, so room cannot wrap. With maxLine_ 4 and "abc" held,
      // room is 2: "d\r" and "de" both fit, but at the LF the first passes as "abcd" while the
      // second makes 5 bytes and is too long.
      if (piece.size() > room) {
        pending_.clear();
        skipping_ = true;
        if (onTooLong) onTooLong();
      } else {
        pending_.append(piece);
      }
    }
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
    // The LF ends the skipped line, which was already reported when skipping began.
    if (skipping_) {
      skipping_ = false;
      continue;
    }
    std::string line = std::move(pending_);
    pending_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLine_) {
      if (onTooLong) onTooLong();
      continue;
    }
    onLine(std::move(line));
  }
}

void LineSplitter::Finish(const LineFn& onLine, const TooLongFn& onTooLong) {
  if (skipping_ || pending_.empty()) {
    skipping_ = false;
    pending_.clear();
    return;
  }
  std::string line = std::move(pending_);
  pending_.clear();
  if (line.back() == '\r') line.pop_back();
  if (line.size() > maxLine_) {
    if (onTooLong) onTooLong();
    return;
  }
  onLine(std::move(line));
}

LineReader::LineReader(std::size_t maxBuffered) : maxBuffered_(maxBuffered) {
  if (::pipe(wake_) != 0) throw std::runtime_error("cannot create a pipe");
}

LineReader::~LineReader() {
  Stop();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void LineReader::Start(int fd, LineFn onLine, EndFn onEnd, TooLongFn onTooLong) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    buffered_ = 0;
  }
  thread_ = std::thread([this, fd, onLine = std::move(onLine), onEnd = std::move(onEnd),
                         onTooLong = std::move(onTooLong)] { Run(fd, onLine, onEnd, onTooLong); });
}

void LineReader::Consumed() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (buffered_ > 0) --buffered_;
  room_.notify_all();
}

// Not to be called from a callback: the thread would be joining itself.
void LineReader::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    room_.notify_all();
  }
  const char byte = 0;
  while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

bool LineReader::WaitForRoom() {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [this] { return stopping_ || buffered_ < maxBuffered_; });
  return !stopping_;
}

void LineReader::Run(int fd, const LineFn& onLine, const EndFn& onEnd, const TooLongFn& onTooLong) {
  LineSplitter splitter;
  const LineFn handOver = [this, &onLine](std::string line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before onLine, because a Consumed called from inside it could find zero and be
      // lost.
      ++buffered_;
    }
    onLine(std::move(line));
  };
  char buffer[4096];
  while (true) {
    // Checked per read, not per line: one block of short lines can take the count past the bound.
    if (!WaitForRoom()) return;  // stopped
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;  // stopped
    // Any event counts, so a hang-up without POLLIN still reaches read, which reports the end.
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), handOver, onTooLong);
  }
  splitter.Finish(handOver, onTooLong);
  onEnd();
}

}  // namespace tolvane::app
