/*
 * Turns tab-separated event lines into text for a terminal. ShownEventLine splits a line and
 * passes names through ShownArgument and message bodies through MessageText; each undoes the
 * escapes in its own way, repairs the encoding with ValidUtf8 and applies TerminalSafe. Colour is
 * added last, because TerminalSafe would turn the escape byte of a colour sequence into '?'.
 */
#include "apps/shown_lines.hpp"

#include "apps/html_sanitizer.hpp"

#include <tolvane/text.hpp>

#include <vector>

namespace tolvane::app {
namespace {

// Keeps empty fields and returns at least one, so f[0] exists even for an empty line. The views
// point into line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return fields;
}

int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The message text of an event: its HTML as plain text, for the terminal.
std::string MessageText(std::string_view escaped) {
  // Decode every escape (the HTML may carry line ends), read the HTML as
  // text, then make the result safe again.
  std::string bytes;
  // A doubled backslash is taken first, so \\x41 gives the text \x41 while \x41 gives A.
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x' &&
               HexDigit(escaped[i + 2]) >= 0 && HexDigit(escaped[i + 3]) >= 0) {
      bytes += static_cast<char>(HexDigit(escaped[i + 2]) * 16 + HexDigit(escaped[i + 3]));
      i += 3;
    } else {
      bytes += escaped[i];
    }
  }
  // ValidUtf8 goes before TerminalSafe, which knows C1 controls only as two-byte UTF-8.
  std::string text = TerminalSafe(PlainText(ValidUtf8(bytes)));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string ClockText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

std::string ShownArgument(std::string_view escaped) {
  std::string bytes;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') {
      bytes += "\\\\";
      ++i;
      continue;
    }
    if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
      const int hi = HexDigit(escaped[i + 2]), lo = HexDigit(escaped[i + 3]);
      // Only bytes from 0x80 up are decoded: \xC3\xA9 becomes one letter, while \x0A stays as its
      // four characters and cannot break the line.
      if (hi >= 8 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    bytes += escaped[i];
  }
  return TerminalSafe(ValidUtf8(bytes));
}

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += '\n';
    } else if (c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';  // a C1 control in UTF-8
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Coloured(std::string_view name, bool self, bool colour) {
  if (!colour) return std::string(name);
  if (self) return "\033[1m" + std::string(name) + "\033[0m";
  // Spaces and ASCII case are left out of the hash, so "Big Joe" and "bigjoe" share a colour. For
  // "a" it is 5381 * 33 + 97 = 177670, whose remainder 4 selects code 35; the codes run from 31 to
  // 36.
  unsigned hash = 5381;
  for (char c : name)
    if (c != ' ') hash = hash * 33 + static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return "\033[" + std::to_string(31 + hash % 6) + "m" + std::string(name) + "\033[0m";
}

std::string ShownEventLine(std::string_view line, std::string_view me, bool colour) {
  const auto f = Fields(line);
  const auto name = [&](std::string_view who) {
    // me is compared with the decoded name, exactly: another case or spacing is not taken as self.
    const std::string shown = ShownArgument(who);
    return Coloured(shown, !me.empty() && shown == me, colour);
  };
  if (f[0] == "IncomingIM" && f.size() == 3) return name(f[1]) + ": " + MessageText(f[2]);
  if (f[0] == "IncomingDCMessage" && f.size() == 3) return name(f[1]) + " (direct): " + MessageText(f[2]);
  if (f[0] == "IncomingChatMessage" && f.size() == 4)
    return "[room " + ShownArgument(f[1]) + "] " + name(f[2]) + ": " + MessageText(f[3]);
  if (f[0] == "BuddyUpdate" && f.size() == 3) {
    const char* what = f[2] == "1" ? "is online" : f[2] == "2" ? "has left" : f[2] == "3" ? "is away" : "changed";
    return "* " + name(f[1]) + " " + what;
  }
  if (f[0] == "BuddyPresence" && f.size() == 5)  // after BuddyUpdate: only an idle time is news
    return f[3] == "0" ? std::string() : "* " + name(f[1]) + " is idle (" + ShownArgument(f[3]) + " min)";
  if (f[0] == "ChatUpdate" && f.size() == 4)
    return "* " + name(f[2]) + (f[3] == "true" ? " entered" : " left") + " room " + ShownArgument(f[1]);
  // Other events, and known ones with an unexpected number of fields, are shown generically: all
  // fields joined by spaces.
  std::string out = std::string(f[0]);
  for (std::size_t i = 1; i < f.size(); ++i) out += " " + ShownArgument(f[i]);
  return out;
}

// No escapes are undone here, so a backslash in the text is shown as it is.
std::string ShownOwnMessage(std::string_view me, std::string_view to, std::string_view text, bool colour) {
  return Coloured(TerminalSafe(me), true, colour) + " -> " + Coloured(TerminalSafe(to), false, colour) + ": " +
         TerminalSafe(text);
}

bool ColourWanted(const char* term, const char* noColor) {
  // An empty noColor counts as unset.
  if (noColor != nullptr && noColor[0] != '\0') return false;
  if (term == nullptr) return false;
  const std::string_view t(term);
  return !t.empty() && t != "dumb";
}

}  // namespace tolvane::app
