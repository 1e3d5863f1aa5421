#include <tolvane/event_lines.hpp>

#include "codec/charset.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

namespace tolvane {

// The writer's events take their numbers as int.
static_assert(std::is_same_v<std::int32_t, int>, "the event lines write std::int32_t arguments as int");

std::span<const std::string_view> EventNames() { return detail::kEventNames; }

bool IsEventName(std::string_view name) {
  return std::find(detail::kEventNames.begin(), detail::kEventNames.end(), name) != detail::kEventNames.end();
}

namespace {

void AppendEscapedByte(unsigned char b, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (b == '\\') {
    out += "\\\\";
  } else if (b >= 0x20 && b < 0x7F) {
    out += static_cast<char>(b);
  } else {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
}

void AppendEscapedBytes(std::string_view bytes, std::string& out) {
  for (const char ch : bytes) AppendEscapedByte(static_cast<unsigned char>(ch), out);
}

void AppendEscapedText(std::string_view text, std::string& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const std::size_t n = codec::ReadUtf8(text.substr(i), cp);
    // Printable ASCII and every character from U+00A0 up as it is; the
    // control characters (C0, DEL, C1), the backslash and what is not
    // well-formed byte by byte.
    if (n > 1 && cp >= 0xA0) {
      out.append(text.data() + i, n);
      i += n;
    } else if (n == 1) {
      AppendEscapedByte(static_cast<unsigned char>(text[i++]), out);
    } else {
      const std::size_t bytes = n == 0 ? 1 : n;
      AppendEscapedBytes(text.substr(i, bytes), out);
      i += bytes;
    }
  }
}

}  // namespace

std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendEscapedBytes(bytes, out);
  return out;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedText(text, out);
  return out;
}

EventLineWriter::EventLineWriter(Sink sink, bool withPackets, TextEncoding text)
    : sink_(std::move(sink)), withPackets_(withPackets), utf8_(text == TextEncoding::Utf8) {}

void EventLineWriter::IncomingMessage(const std::string& strSender, const std::string& strText,
                                      const std::string&, int intCharset, bool blnAutoResponse,
                                      bool blnTypingWanted, std::int32_t lngTimestamp) {
  std::string flags;
  const auto add = [&flags](std::string_view flag) {
    if (!flags.empty()) flags += ',';
    flags += flag;
  };
  if (blnAutoResponse) add("auto");
  if (blnTypingWanted) add("typing");
  if (lngTimestamp != 0) add("time=" + std::to_string(lngTimestamp));
  if (flags.empty()) flags = "-";
  Write("IncomingMessage", {strSender, strText, intCharset, flags});
}

void EventLineWriter::Field::AppendTo(std::string& line, bool utf8) const {
  switch (kind_) {
    case Kind::kText:
      if (utf8) AppendEscapedText(text_, line);
      else AppendEscapedBytes(text_, line);
      break;
    case Kind::kNumber: line += std::to_string(number_); break;
    case Kind::kFlag: line += number_ != 0 ? "true" : "false"; break;
  }
}

void EventLineWriter::Write(std::string_view name, std::initializer_list<Field> fields) {
  std::string line(name);
  for (const Field& field : fields) {
    line += '\t';
    field.AppendTo(line, utf8_);
  }
  sink_(line);
}

}  // namespace tolvane
