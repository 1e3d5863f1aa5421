#include <tolvane/event_lines.hpp>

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

std::string EscapeBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

EventLineWriter::EventLineWriter(Sink sink, bool withPackets) : sink_(std::move(sink)), withPackets_(withPackets) {}

void EventLineWriter::Field::AppendTo(std::string& line) const {
  switch (kind_) {
    case Kind::kText: line += EscapeBytes(text_); break;
    case Kind::kNumber: line += std::to_string(number_); break;
    case Kind::kFlag: line += number_ != 0 ? "true" : "false"; break;
  }
}

void EventLineWriter::Write(std::string_view name, std::initializer_list<Field> fields) {
  std::string line(name);
  for (const Field& field : fields) {
    line += '\t';
    field.AppendTo(line);
  }
  sink_(line);
}

}  // namespace tolvane
