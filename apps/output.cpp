/*
 * Writes whole lines to a stdio stream under one process-wide mutex, shared by stdout and stderr.
 */
#include "apps/output.hpp"

#include <mutex>

namespace tolvane::app {
namespace {
std::mutex& OutputLock() {
  // Built on first use, so even a static constructor elsewhere may print.
  static std::mutex lock;
  return lock;
}
}  // namespace

void WriteLine(std::FILE* stream, const std::string& line) {
  std::lock_guard guard(OutputLock());
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void PrintLine(const std::string& line) { WriteLine(stdout, line); }

void PrintNote(const std::string& message) { WriteLine(stderr, "tolvane: " + message); }

}  // namespace tolvane::app
