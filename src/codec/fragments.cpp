#include "codec/fragments.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include <algorithm>
#include <stdexcept>

namespace tolvane::codec {

std::vector<Fragment> ReadFragments(std::string_view block) {
  std::vector<Fragment> out;
  ByteReader r(block);
  // One to three trailing bytes cannot form a fragment header and are ignored.
  while (r.Remaining() >= 4) {
    Fragment f;
    f.id = r.U8();
    f.version = r.U8();
    std::size_t len = r.U16();
    f.data = r.Bytes(std::min(len, r.Remaining()));
    out.push_back(f);
  }
  return out;
}

void ThrowShortMessageFragment() {
  throw std::out_of_range("MessageText: message fragment shorter than its charset words");
}

std::optional<std::string> MessageText(std::string_view block) {
  const std::optional<std::string_view> text = MessageTextView(block);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::string BuildMessageBlock(std::string_view text, std::uint16_t charset) {
  if (text.size() > 65535 - 4) {
    throw std::out_of_range("BuildMessageBlock: text of " + std::to_string(text.size()) +
                            " bytes does not fit a fragment");
  }
  std::string out("\x05\x01\x00\x03\x01\x01\x02\x01\x01", 9);
  out += IntToWord(static_cast<long long>(4 + text.size()));
  out += IntToWord(charset);
  out.append(2, '\0');
  out.append(text);
  return out;
}

}  // namespace tolvane::codec
