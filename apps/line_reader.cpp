#include "apps/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tolvane::app {

LineReader::LineReader() {
  if (::pipe(wake_) != 0) throw std::runtime_error("cannot create a pipe");
}

LineReader::~LineReader() {
  Stop();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void LineReader::Start(int fd, LineFn onLine, EndFn onEnd) {
  thread_ = std::thread([this, fd, onLine = std::move(onLine), onEnd = std::move(onEnd)] {
    Run(fd, onLine, onEnd);
  });
}

void LineReader::Stop() {
  if (!thread_.joinable()) return;
  const char byte = 0;
  while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void LineReader::Run(int fd, LineFn onLine, EndFn onEnd) {
  std::string pending;
  char buffer[4096];
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;  // stopped
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = pending.substr(start, nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      onLine(std::move(line));
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) {
    if (pending.back() == '\r') pending.pop_back();
    onLine(std::move(pending));
  }
  onEnd();
}

}  // namespace tolvane::app
