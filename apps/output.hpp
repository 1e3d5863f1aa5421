// Line output shared by the subcommands: standard output carries event
// lines (flushed at once, for pipes), standard error the diagnostics.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tolvane::app {

// Writes line and a line end on stream and flushes it; lines written from
// different threads never mix.
void WriteLine(std::FILE* stream, const std::string& line);

void PrintLine(const std::string& line);     // on stdout
void PrintNote(const std::string& message);  // "tolvane: message" on stderr

// While a sink is set, the lines for standard output and standard error go
// to it instead (the terminal client shows them itself); nullptr: back to
// the streams.  Set and used on one thread.
using OutputSink = std::function<void(bool toStderr, const std::string& line)>;
void SetOutputSink(OutputSink sink);

}  // namespace tolvane::app
