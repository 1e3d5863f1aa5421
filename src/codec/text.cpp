#include "codec/text.hpp"

#include <algorithm>

namespace tolvane::codec {

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of the first case-insensitive occurrence of needle in s at or
// after from; npos when there is none.
std::size_t FindNoCase(std::string_view s, std::string_view needle, std::size_t from) {
  if (from > s.size()) return std::string_view::npos;
  auto it = std::search(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(), needle.begin(),
                        needle.end(), [](char a, char b) { return Fold(a) == Fold(b); });
  if (it == s.end() && !needle.empty()) return std::string_view::npos;
  return static_cast<std::size_t>(it - s.begin());
}

}  // namespace

std::string TextBetween(std::string_view s, std::string_view start, std::string_view end) {
  std::size_t a = FindNoCase(s, start, 0);
  if (a == std::string_view::npos) return {};
  std::size_t from = a + start.size();
  std::size_t b = FindNoCase(s, end, from);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(from, b - from));
}

}  // namespace tolvane::codec
