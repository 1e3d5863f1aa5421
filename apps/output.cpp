#include "apps/output.hpp"

#include <cstdio>
#include <mutex>

namespace tolvane::app {
namespace {
std::mutex& OutputLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void PrintLine(const std::string& line) {
  std::lock_guard guard(OutputLock());
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintNote(const std::string& message) {
  std::lock_guard guard(OutputLock());
  std::fputs("tolvane: ", stderr);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace tolvane::app
