// Bounds-checked big-endian reader over a byte string.  Every read that runs
// past the end throws std::out_of_range, so handlers never check lengths by
// hand: the per-frame guard drops a frame that is too short.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tolvane::codec {

// The big-endian word at p (two bytes there).
inline std::uint16_t LoadWord(const char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::little) v = static_cast<std::uint16_t>((v << 8) | (v >> 8));
  return v;
}

// The field reads are inline; only the failure is a call.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}

  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  std::uint16_t U16() {
    Need(2);
    const std::uint16_t v = LoadWord(data_.data() + pos_);
    pos_ += 2;
    return v;
  }
  std::uint32_t U32() {
    Need(4);
    const std::uint32_t v = (std::uint32_t{At(pos_)} << 24) | (std::uint32_t{At(pos_ + 1)} << 16) |
                            (std::uint32_t{At(pos_ + 2)} << 8) | std::uint32_t{At(pos_ + 3)};
    pos_ += 4;
    return v;
  }
  // The next n bytes.
  std::string_view Bytes(std::size_t n) {
    Need(n);
    const std::string_view v = data_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  // A string preceded by a one-byte length.
  std::string_view ByteLenString() {
    Need(1);
    const std::size_t n = At(pos_);
    Need(1 + n);
    pos_ += 1;
    return Bytes(n);
  }
  // A string preceded by a two-byte length.
  std::string_view WordLenString() {
    Need(2);
    const std::size_t n = (std::size_t{At(pos_)} << 8) | At(pos_ + 1);
    Need(2 + n);
    pos_ += 2;
    return Bytes(n);
  }
  // Everything not read yet (consumes it).
  std::string_view Rest() {
    const std::string_view v = Peek();
    pos_ = data_.size();
    return v;
  }
  void Skip(std::size_t n) {
    Need(n);
    pos_ += n;
  }

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  // The unread bytes, without consuming them.
  std::string_view Peek() const { return data_.substr(pos_); }

 private:
  unsigned char At(std::size_t i) const { return static_cast<unsigned char>(data_[i]); }
  void Need(std::size_t n) const {
    if (n > Remaining()) [[unlikely]] Fail(n);
  }
  [[noreturn]] void Fail(std::size_t n) const;

  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace tolvane::codec
