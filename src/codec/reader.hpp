// Bounds-checked big-endian reader over a byte string.  Every read that runs
// past the end throws std::out_of_range, so handlers never check lengths by
// hand: the per-frame guard drops a frame that is too short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::codec {

class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  // The next n bytes.
  std::string_view Bytes(std::size_t n);
  // A string preceded by a one-byte length.
  std::string_view ByteLenString();
  // A string preceded by a two-byte length.
  std::string_view WordLenString();
  // Everything not read yet (consumes it).
  std::string_view Rest();
  void Skip(std::size_t n);

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  // The unread bytes, without consuming them.
  std::string_view Peek() const { return data_.substr(pos_); }

 private:
  void Need(std::size_t n) const;
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace tolvane::codec
