/*
 * Reduces names to comparison keys and checks screen names. NormalizeName and SameName must apply
 * the same blank and case rules, or stored keys and direct comparisons would disagree.
 */
#include "codec/names.hpp"

#include <algorithm>

namespace tolvane::codec {

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string NormalizeName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != ' ') out.push_back(LowerAscii(c));
  }
  return out;
}

bool IsValidScreenName(std::string& s) {
  // The erased bytes stay erased in the caller's string even when the check then fails.
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  if (s.size() < 3 || s.size() > 16) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    char l = LowerAscii(c);
    return (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9');
  });
}

bool SameName(std::string_view a, std::string_view b) {
  // NormalizeName(a) == NormalizeName(b), walked in place: spaces skipped,
  // letters compared in lower case.
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    // Blanks were skipped first, so "Al ice " equals "alice"; when just one side is used up, the
    // names differ.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (LowerAscii(a[i]) != LowerAscii(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace tolvane::codec
