#include "codec/html.hpp"

#include <tolvane/text.hpp>

#include "codec/charset.hpp"

#include <cstdint>
#include <cstring>

namespace tolvane::codec {

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The position of the first '<' or '&' at or after i (n when none): eight
// bytes at a time (a byte of w equal to c makes (w ^ c...) hold a zero
// byte, which the borrow trick finds), then one by one.
std::size_t NextMarkup(const char* p, std::size_t i, std::size_t n) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kLess = kOnes * static_cast<unsigned char>('<');
  constexpr std::uint64_t kAmp = kOnes * static_cast<unsigned char>('&');
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t a = w ^ kLess;
    const std::uint64_t b = w ^ kAmp;
    if ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHigh) break;
  }
  while (i < n && p[i] != '<' && p[i] != '&') ++i;
  return i;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// The entity at html[i] == '&': appends its character and returns the
// length it takes, or 0 when it is no entity this reads (the '&' is text).
std::size_t Entity(std::string_view html, std::size_t i, std::string& out) {
  std::size_t j = i + 1;
  if (j < html.size() && html[j] == '#') {
    ++j;
    const bool hex = j < html.size() && (html[j] == 'x' || html[j] == 'X');
    if (hex) ++j;
    const std::size_t digitsFrom = j;
    char32_t value = 0;
    constexpr char32_t kTooLarge = 0x110000;
    for (; j < html.size(); ++j) {
      const int d = hex ? HexValue(html[j]) : (html[j] >= '0' && html[j] <= '9' ? html[j] - '0' : -1);
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
      if (value >= kTooLarge) value = kTooLarge;  // stays out of range whatever follows
    }
    if (j == digitsFrom || j >= html.size() || html[j] != ';') return 0;
    if (value == 0 || value >= kTooLarge) value = 0xFFFD;
    else if (value >= 0x80 && value <= 0x9F) value = Windows1252CodePoint(static_cast<unsigned char>(value));  // as browsers read them
    AppendUtf8(value, out);  // surrogates come out as U+FFFD
    return j + 1 - i;
  }
  static constexpr struct {
    std::string_view name;
    std::string_view text;
  } kNamed[] = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  const std::size_t nameFrom = j;
  while (j < html.size() && j - nameFrom < 5 && IsLetter(html[j])) ++j;
  if (j >= html.size() || html[j] != ';') return 0;
  const std::string_view name = html.substr(nameFrom, j - nameFrom);
  for (const auto& e : kNamed) {
    if (EqualNoCase(name, e.name)) {
      out.append(e.text);
      return j + 1 - i;
    }
  }
  return 0;
}

}  // namespace

void AppendPlainText(std::string_view html, std::string& out) {
  const std::size_t n = html.size();
  // Once a search for a tag's end or a comment's end has failed, every later
  // one would fail too: remembering it keeps the walk linear on hostile text.
  bool noTagEnd = false;
  bool noCommentEnd = false;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = NextMarkup(html.data(), i, n);
    out.append(html.data() + i, run - i);
    i = run;
    if (i >= n) break;

    if (html[i] == '&') {
      const std::size_t used = Entity(html, i, out);
      if (used == 0) out.push_back('&');
      i += used == 0 ? 1 : used;
      continue;
    }

    // html[i] == '<': a tag only when a name, '/', '!' or '?' follows.
    const char next = i + 1 < n ? html[i + 1] : '\0';
    if (noTagEnd || !(IsLetter(next) || next == '/' || next == '!' || next == '?')) {
      out.push_back('<');
      ++i;
      continue;
    }
    if (!noCommentEnd && html.substr(i, 4) == "<!--") {
      const std::size_t close = html.find("-->", i + 4);
      if (close != std::string_view::npos) {
        i = close + 3;
        continue;
      }
      noCommentEnd = true;  // read as an ordinary tag below
    }
    const std::size_t gt = html.find('>', i + 1);
    if (gt == std::string_view::npos) {
      noTagEnd = true;
      out.push_back('<');
      ++i;
      continue;
    }
    std::size_t nameFrom = i + 1;
    const bool closing = html[nameFrom] == '/';
    if (closing) ++nameFrom;
    std::size_t nameTo = nameFrom;
    while (nameTo < gt && IsAlnum(html[nameTo])) ++nameTo;
    const std::string_view name = html.substr(nameFrom, nameTo - nameFrom);
    if (EqualNoCase(name, "br") || (closing && (EqualNoCase(name, "p") || EqualNoCase(name, "div"))))
      out.push_back('\n');
    i = gt + 1;
  }
}

void AppendHtmlFromText(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out.push_back(c);
    }
  }
}

}  // namespace tolvane::codec

namespace tolvane {

std::string PlainText(std::string_view html) {
  std::string out;
  codec::AppendPlainText(html, out);
  return out;
}

std::string HtmlFromText(std::string_view text) {
  std::string out;
  codec::AppendHtmlFromText(text, out);
  return out;
}

}  // namespace tolvane
