// `tolvane chat --verbose`: every report of the engine's diagnostics hook
// (a frame, peer piece or socket notification it dropped) as one line on
// standard error.
#pragma once

#include <tolvane/settings.hpp>

#include <cstdio>
#include <functional>
#include <string>

namespace tolvane::app {

// "diagnostic<TAB>INDEX<TAB>SOURCE<TAB>REASON", the source and the reason
// escaped as in event lines (so a reason never breaks the line).
std::string DiagnosticLine(const Diagnostic& diagnostic);

// A diagnostics hook that writes DiagnosticLine of every report on stream,
// flushed at once.  It never throws.
std::function<void(const Diagnostic&)> DiagnosticPrinter(std::FILE* stream);

}  // namespace tolvane::app
