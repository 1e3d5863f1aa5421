// Line output shared by the subcommands: standard output carries event
// lines (flushed at once, for pipes), standard error the diagnostics.
#pragma once

#include <string>

namespace tolvane::app {

void PrintLine(const std::string& line);
void PrintNote(const std::string& message);  // "tolvane: message" on stderr

}  // namespace tolvane::app
