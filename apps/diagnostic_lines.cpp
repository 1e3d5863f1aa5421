#include "apps/diagnostic_lines.hpp"

#include "apps/output.hpp"

#include <tolvane/event_lines.hpp>

namespace tolvane::app {

std::string DiagnosticLine(const Diagnostic& d) {
  return "diagnostic\t" + std::to_string(d.index) + "\t" + EscapeBytes(d.source) + "\t" + EscapeBytes(d.reason);
}

std::function<void(const Diagnostic&)> DiagnosticPrinter(std::FILE* stream) {
  return [stream](const Diagnostic& d) {
    try {
      WriteLine(stream, DiagnosticLine(d));
    } catch (...) {
      // Out of memory for the line: the report is lost, the engine goes on.
    }
  };
}

}  // namespace tolvane::app
