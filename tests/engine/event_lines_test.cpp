// The event lines: texts escaped byte by byte, or as UTF-8 (well-formed
// characters as they are), and IncomingMessage's line of its own.
#include <tolvane/event_lines.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// Runs each text through EscapeText and EscapeBytes alone, then through two writers, so the
// functions and the event line are held to the same result. Being well-formed is not enough to
// stay unescaped: C2 85 is a control character and becomes \xC2\x85 in both columns, while C2 A0
// stays as it is in the UTF-8 column.
TEST(EventLines, Utf8TextsKeepTheirCharactersAndEscapeTheRest) {
  struct Case {
    const char* what;
    std::string text;
    std::string utf8;   // EscapeText
    std::string bytes;  // EscapeBytes
  } cases[] = {
      {"printable ASCII", "a b~", "a b~", "a b~"},
      {"C0 controls and DEL", "\t\r\n\x01\x7F", "\\x09\\x0D\\x0A\\x01\\x7F", "\\x09\\x0D\\x0A\\x01\\x7F"},
      {"the backslash", "a\\b", "a\\\\b", "a\\\\b"},
      {"Latin-1, BMP, astral", "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80",
       "\\xC3\\xA9\\xE2\\x9C\\x93\\xF0\\x9F\\x98\\x80"},
      {"a C1 control (NEL), then NBSP", "\xC2\x85\xC2\xA0", "\\xC2\\x85\xC2\xA0", "\\xC2\\x85\\xC2\\xA0"},
      {"a Latin-1 byte", "caf\xE9!", "caf\\xE9!", "caf\\xE9!"},
      {"a sequence cut short, then ASCII", "\xE2\x9C" "a", "\\xE2\\x9Ca", "\\xE2\\x9Ca"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
      {"an overlong form", "\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
      {"a zero byte", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeText(c.text), c.utf8) << c.what;
    EXPECT_EQ(EscapeBytes(c.text), c.bytes) << c.what;
    // Both writers append to this one vector, so the order of the two IncomingIM calls decides the
    // order of the expected lines.
    std::vector<std::string> lines;
    EventLineWriter utf8([&](const std::string& line) { lines.push_back(line); }, false, TextEncoding::Utf8);
    // No encoding is passed here, which also checks that a writer escapes byte by byte by default.
    EventLineWriter bytes([&](const std::string& line) { lines.push_back(line); });
    utf8.IncomingIM("bob", c.text);
    bytes.IncomingIM("bob", c.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"IncomingIM\tbob\t" + c.utf8, "IncomingIM\tbob\t" + c.bytes}))
        << c.what;
  }
}

// The tab inside the text comes out as \x09, since a bare tab separates the fields of a line.
// Flags are joined by commas in the order auto, typing, time, and a lone "-" stands for none.
TEST(EventLines, IncomingMessageShowsThePlainTextTheCharsetAndTheFlags) {
  struct Case {
    bool autoResponse;
    bool typing;
    // Zero means no time: the flag is then left out, not written as time=0.
    std::int32_t time;
    const char* flags;
  } cases[] = {{false, false, 0, "-"},
               {true, false, 0, "auto"},
               {false, true, 0, "typing"},
               {false, false, 1700000000, "time=1700000000"},
               {true, true, 5, "auto,typing,time=5"}};
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    EventLineWriter w([&](const std::string& line) { lines.push_back(line); });
    // The body (third argument) is not on the line.
    w.IncomingMessage("bob", "a\tb", "<b>a\tb</b>", 2, c.autoResponse, c.typing, c.time);
    EXPECT_EQ(lines, std::vector<std::string>{std::string("IncomingMessage\tbob\ta\\x09b\t2\t") + c.flags});
  }
}

}  // namespace
}  // namespace tolvane
