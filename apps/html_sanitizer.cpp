#include "apps/html_sanitizer.hpp"

#include "apps/command_text.hpp"
#include "codec/charset.hpp"

#include <array>
#include <vector>

namespace tolvane::app {
namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The elements removed with everything inside them.
bool DropsContent(std::string_view tag) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "script", "style",    "iframe",   "object",   "embed", "svg",   "math",  "template",
      "noscript", "textarea", "title", "xmp",      "noembed", "noframes", "frameset", "head"};
  for (auto n : kNames)
    if (tag == n) return true;
  return false;
}

// The length of an entity reference at the start of text ("&amp;",
// "&#60;", "&#x3C;"), 0 when text starts with none.
std::size_t EntityLength(std::string_view text) {
  if (text.size() < 3 || text[0] != '&') return 0;
  std::size_t i = 1;
  if (text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t start = i;
    while (i < text.size() && i - start < 8 && (hex ? IsHexDigit(text[i]) : IsAsciiDigit(text[i]))) ++i;
    if (i == start) return 0;
  } else {
    const std::size_t start = i;
    while (i < text.size() && i - start < 32 && (IsAsciiAlpha(text[i]) || IsAsciiDigit(text[i]))) ++i;
    if (i == start) return 0;
  }
  return i < text.size() && text[i] == ';' ? i + 1 : 0;
}

void AppendEscaped(char c, std::string& out) {
  switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default:
      // C0 controls other than tab and line ends are not text.
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
  }
}

// Text as it stands in the source: entity references kept (the page
// decodes them as text), every other special character escaped.
void AppendText(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = text[i] == '&' ? EntityLength(text.substr(i)) : 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      AppendEscaped(text[i], out);
      ++i;
    }
  }
}

// An attribute value with its entity references decoded (to UTF-8), as the
// browser would read it.
std::string DecodeAttribute(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t n = value[i] == '&' ? EntityLength(value.substr(i)) : 0;
    if (n == 0) {
      out += value[i++];
      continue;
    }
    const std::string_view body = value.substr(i + 1, n - 2);
    i += n;
    if (body[0] == '#') {
      const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
      char32_t code = 0;
      for (char c : body.substr(hex ? 2 : 1)) {
        const int digit = IsAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (code > 0x10FFFF) break;
      }
      codec::AppendUtf8(code == 0 || code > 0x10FFFF ? U'\uFFFD' : code, out);
      continue;
    }
    const std::string name = Lower(body);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "colon") out += ':';
    else if (name == "tab") out += '\t';
    else if (name == "newline") out += '\n';
    else out += "\xEF\xBF\xBD";  // a name we do not know: nothing a check could trust
  }
  return out;
}

// A link's address when it is an http or https one: the decoded value
// without blanks and control characters (which browsers skip inside a
// scheme), else empty.
std::string SafeLink(std::string_view raw) {
  const std::string decoded = DecodeAttribute(raw);
  std::string compact;
  for (char c : decoded)
    if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) compact += c;
  const std::string lower = Lower(compact.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return {};
  if (compact.size() <= (lower[4] == 's' ? 8u : 7u)) return {};  // a scheme and nothing else
  return compact;
}

// A colour value: #RGB or #RRGGBB, or a plain name of letters.
bool SafeColour(std::string_view value) {
  if (!value.empty() && value[0] == '#') {
    const auto digits = value.substr(1);
    if (digits.size() != 3 && digits.size() != 6) return false;
    for (char c : digits)
      if (!IsHexDigit(c)) return false;
    return true;
  }
  if (value.empty() || value.size() > 20) return false;
  for (char c : value)
    if (!IsAsciiAlpha(c)) return false;
  return true;
}

struct Attribute {
  std::string name;  // lower case
  std::string_view value;
};

struct Tag {
  std::string name;  // lower case
  bool closing = false;
  std::vector<Attribute> attributes;
  std::size_t length = 0;  // of the source text, '<' to '>'
};

// A tag at the start of text ("<name ...>" or "</name>"); nullopt-like
// (length 0) when text does not start with a complete one.  Quoted
// attribute values may hold '>'.
Tag ReadTag(std::string_view text) {
  Tag tag;
  std::size_t i = 1;
  if (i < text.size() && text[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t nameStart = i;
  while (i < text.size() && (IsAsciiAlpha(text[i]) || (i > nameStart && IsAsciiDigit(text[i])))) ++i;
  if (i == nameStart) return {};
  tag.name = Lower(text.substr(nameStart, i - nameStart));
  while (i < text.size()) {
    while (i < text.size() && (IsSpace(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) return {};
    if (text[i] == '>') {
      tag.length = i + 1;
      return tag;
    }
    const std::size_t attrStart = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    if (i == attrStart) ++i;  // a stray character ('=' alone): skip it
    Attribute attribute{Lower(text.substr(attrStart, i - attrStart)), {}};
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && IsSpace(text[i])) ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        const std::size_t end = text.find(quote, i);
        if (end == std::string_view::npos) return {};
        attribute.value = text.substr(i, end - i);
        i = end + 1;
      } else {
        const std::size_t valueStart = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
        attribute.value = text.substr(valueStart, i - valueStart);
      }
    }
    if (tag.attributes.size() < 16) tag.attributes.push_back(std::move(attribute));
  }
  return {};
}

std::string_view Canonical(std::string_view name) {
  if (name == "strong") return "b";
  if (name == "em") return "i";
  return name;
}

bool Allowed(std::string_view name) {
  return name == "b" || name == "i" || name == "u" || name == "font" || name == "a";
}

class Sanitizer {
 public:
  std::string Run(std::string_view html) {
    std::size_t i = 0;
    while (i < html.size()) {
      const std::size_t lt = html.find('<', i);
      AppendText(html.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i), out_);
      if (lt == std::string_view::npos) break;
      i = lt + Markup(html.substr(lt));
    }
    while (!open_.empty()) Close();
    return std::move(out_);
  }

 private:
  // Handles the markup at the start of text (which starts with '<') and
  // returns how much of the source it took.
  std::size_t Markup(std::string_view text) {
    if (text.substr(0, 4) == "<!--") {
      const std::size_t end = text.find("-->", 4);
      return end == std::string_view::npos ? text.size() : end + 3;
    }
    if (text.size() > 1 && (text[1] == '!' || text[1] == '?')) {  // a declaration or processing instruction
      const std::size_t end = text.find('>');
      return end == std::string_view::npos ? text.size() : end + 1;
    }
    Tag tag = ReadTag(text);
    if (tag.length == 0) {
      out_ += "&lt;";
      return 1;
    }
    if (!tag.closing && DropsContent(tag.name)) return tag.length + SkipContent(text.substr(tag.length), tag.name);
    const std::string name(Canonical(tag.name));
    if (name == "br") {
      if (!tag.closing) out_ += "<br>";
    } else if (Allowed(name)) {
      tag.closing ? CloseNamed(name) : Open(name, tag);
    }
    return tag.length;
  }

  // The length of a dropped element's content and its closing tag (all of
  // the rest when it never closes).
  static std::size_t SkipContent(std::string_view text, const std::string& name) {
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) {
      const Tag tag = ReadTag(text.substr(at));
      if (tag.length != 0 && tag.name == name) return at + tag.length;
    }
    return text.size();
  }

  void Open(const std::string& name, const Tag& tag) {
    if (open_.size() >= kMaxSanitizedNesting) return;
    std::string start = "<" + name;
    if (name == "font") {
      for (const auto& a : tag.attributes)
        if (a.name == "color" && SafeColour(a.value)) {
          start += " color=\"" + std::string(a.value) + "\"";
          break;
        }
    } else if (name == "a") {
      std::string href;
      for (const auto& a : tag.attributes)
        if (a.name == "href") {
          href = SafeLink(a.value);
          break;
        }
      if (href.empty()) return;  // no link: its text stays, as text
      start += " href=\"";
      for (char c : href) AppendEscaped(c, start);
      start += "\" rel=\"noopener noreferrer nofollow\" target=\"_blank\"";
    }
    out_ += start + ">";
    open_.push_back(name);
  }

  void CloseNamed(const std::string& name) {
    std::size_t depth = open_.size();
    while (depth > 0 && open_[depth - 1] != name) --depth;
    if (depth == 0) return;  // never opened (or its link was refused)
    while (open_.size() >= depth) Close();
  }

  void Close() {
    out_ += "</" + open_.back() + ">";
    open_.pop_back();
  }

  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace

std::string SanitizeHtml(std::string_view html) { return Sanitizer().Run(html); }

std::string ValidUtf8(std::string_view bytes) { return codec::DecodeText(bytes, codec::TextCharset::Ascii); }

}  // namespace tolvane::app
