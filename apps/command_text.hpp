// The small text rules the program's line parsers share: what counts as a
// blank between words, and names compared without regard to case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace tolvane::app {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace tolvane::app
