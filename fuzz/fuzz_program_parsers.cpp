// The tolvane program's parsers on arbitrary text: chat command lines,
// directory fields, endpoints, account specs, event-line escaping, the
// diagnostic lines, the line splitter and the command line itself.  Each
// returns a value or a message; nothing else may happen.
#include "apps/chat_commands.hpp"
#include "apps/cli_values.hpp"
#include "apps/diagnostic_lines.hpp"
#include "apps/directory_fields.hpp"
#include "apps/line_reader.hpp"
#include "apps/program_args.hpp"

#include <tolvane/event_lines.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvane::app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const LineParse parse = ParseCommandLine(text);
  if (!parse.ignored && !parse.parsed && parse.parsed.error.empty()) __builtin_trap();
  (void)ParseDirectoryFields(text);
  (void)ParseEndpoint(text, 5190, size % 2 == 0);
  (void)ParseAccountSpec(text);
  const std::string escaped = tolvane::EscapeBytes(text);
  if (escaped.find('\n') != std::string::npos || escaped.find('\t') != std::string::npos) __builtin_trap();
  const std::string line = DiagnosticLine(tolvane::Diagnostic{static_cast<int>(size % 5) - 1, std::string(text), std::string(text)});
  if (line.find('\n') != std::string::npos) __builtin_trap();

  // Lines: the same bytes fed in one piece and in pieces of 7 give the same
  // lines, none over the bound.
  std::vector<std::string> whole, pieces;
  std::size_t tooLongWhole = 0, tooLongPieces = 0;
  LineSplitter a(64), b(64);
  a.Feed(text, [&](std::string l) { whole.push_back(std::move(l)); }, [&] { ++tooLongWhole; });
  a.Finish([&](std::string l) { whole.push_back(std::move(l)); }, [&] { ++tooLongWhole; });
  for (std::size_t p = 0; p < size; p += 7)
    b.Feed(text.substr(p, 7), [&](std::string l) { pieces.push_back(std::move(l)); }, [&] { ++tooLongPieces; });
  b.Finish([&](std::string l) { pieces.push_back(std::move(l)); }, [&] { ++tooLongPieces; });
  if (whole != pieces || tooLongWhole != tooLongPieces) __builtin_trap();
  for (const std::string& l : whole)
    if (l.size() > 64) __builtin_trap();

  // The command line: words split at NUL bytes.
  std::vector<std::string> words{"tolvane"};
  std::string word;
  for (char c : text.substr(0, 512)) {
    if (c == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  (void)ParseProgramArgs(static_cast<int>(argv.size()), argv.data(), out, err);
  return 0;
}
