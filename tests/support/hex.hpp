// Bytes written as hex text, the one way the tests spell out packets:
// Hex("2a 01 00 01").  Blanks and line breaks are ignored, so adjacent
// literals ("06 00 00" "00 05") join without a separator; any other
// character, or an odd number of digits, throws so that a mistyped packet
// fails loudly instead of turning into other bytes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::testing {

inline std::string Hex(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
    const int d = digit(c);
    if (d < 0) throw std::invalid_argument("Hex: not a hex digit in \"" + std::string(text) + "\"");
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("Hex: odd number of digits in \"" + std::string(text) + "\"");
  return out;
}

}  // namespace tolvane::testing
