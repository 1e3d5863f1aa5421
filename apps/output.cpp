/*
 * Hands a finished line either to the sink in place or, under one lock shared by every stream, to
 * stdio.
 */
#include "apps/output.hpp"

#include <mutex>

namespace tolvane::app {
namespace {
std::mutex& OutputLock() {
  static std::mutex lock;
  return lock;
}
OutputSink& Sink() {
  static OutputSink sink;
  return sink;
}
}  // namespace

void SetOutputSink(OutputSink sink) { Sink() = std::move(sink); }

void WriteLine(std::FILE* stream, const std::string& line) {
  // A stream other than these two is written directly even while a sink is set.
  if (Sink() && (stream == stdout || stream == stderr)) {
    Sink()(stream == stderr, line);
    return;
  }
  std::lock_guard guard(OutputLock());
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void PrintLine(const std::string& line) { WriteLine(stdout, line); }

void PrintNote(const std::string& message) { WriteLine(stderr, "tolvane: " + message); }

}  // namespace tolvane::app
