// What `tolvane chat` shows a person on a terminal: each event line (as
// the program prints it for scripts) turned into a line to read, starting
// with the local time.  Messages are shown as their plain text, the sender
// in colour when colour is on; other events as their name and arguments.
// Nothing that reaches the terminal can steer it: control characters from
// the network stay escaped.  Pure.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tolvane::app {

// "HH:MM" of a local time.
std::string ClockText(std::time_t when);

// The text of an event-line argument with the escapes of printable UTF-8
// undone (\xHH of bytes 0x80 and up, \\), made valid UTF-8; control
// characters stay written as \xHH.
std::string ShownArgument(std::string_view escaped);

// A text for the terminal: C0 and C1 control characters and DEL written as
// '?' (tabs as a blank), line ends kept.
std::string TerminalSafe(std::string_view text);

// The name in one of six colours picked by the name (bold for oneself),
// or as it is without colour.
std::string Coloured(std::string_view name, bool self, bool colour);

// The line shown for a line the program prints (an event line, or a line
// such as /rooms prints), without the time; empty when it tells a person
// nothing new.  me: one's own screen name.
std::string ShownEventLine(std::string_view line, std::string_view me, bool colour);

// One's own message to a buddy, as shown.
std::string ShownOwnMessage(std::string_view me, std::string_view to, std::string_view text, bool colour);

// Colour is on for a terminal that has it, unless NO_COLOR is set (to
// anything but the empty string).
bool ColourWanted(const char* term, const char* noColor);

}  // namespace tolvane::app
