// The message block of a channel-1 instant message (value of TLV 0x0002):
// fragments of id byte, version byte, length word, data.
#pragma once

#include "codec/reader.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::codec {

struct Fragment {
  std::uint8_t id = 0;
  std::uint8_t version = 0;
  std::string_view data;
};

// Walks the fragments by their lengths; a last fragment cut short keeps the
// bytes that are there.
std::vector<Fragment> ReadFragments(std::string_view block);

// The text of the first message fragment (id 1) after its charset and
// subset words; nullopt when there is none.  Throws std::out_of_range when
// that fragment is shorter than the 4 bytes of the charset words.
std::optional<std::string> MessageText(std::string_view block);

// Throws the std::out_of_range of MessageText.
[[noreturn]] void ThrowShortMessageFragment();

// Calls take(charset, text) for each message fragment (id 1) in order:
// its charset word and the text after its charset and subset words.
// Fragments are walked by their lengths; a last one cut short keeps the
// bytes that are there.  Throws std::out_of_range when a message fragment
// is shorter than the 4 bytes of the charset words, before take sees it.
// first: only the first message fragment.  Returns how many were taken.
template <class Take>
std::size_t ForEachMessageText(std::string_view block, Take&& take, bool first = false) {
  const char* p = block.data();
  const char* const end = p + block.size();
  std::size_t taken = 0;
  while (end - p >= 4) {
    const std::size_t length = std::min<std::size_t>(LoadWord(p + 2), static_cast<std::size_t>(end - p - 4));
    if (static_cast<unsigned char>(p[0]) == 1) {
      if (length < 4) ThrowShortMessageFragment();
      take(static_cast<std::uint16_t>(LoadWord(p + 4)), std::string_view(p + 8, length - 4));
      ++taken;
      if (first) break;
    }
    p += 4 + length;
  }
  return taken;
}

// The text of the first message fragment as a view into block.
inline std::optional<std::string_view> MessageTextView(std::string_view block) {
  std::optional<std::string_view> text;
  ForEachMessageText(block, [&text](std::uint16_t, std::string_view t) { text = t; }, true);
  return text;
}

// The block the engine sends: features 05 01 00 03 01 01 02, then the
// message fragment 01 01, length, charset, subset 0000, text.
std::string BuildMessageBlock(std::string_view text, std::uint16_t charset = 0x0000);

}  // namespace tolvane::codec
