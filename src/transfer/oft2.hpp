// OFT2, the file-transfer protocol between two clients: its 256-byte header
// (built and read here), the framing of headers across reads, and the
// file checksum the prompt carries.  Everything here is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::transfer::oft2 {

inline constexpr std::size_t kHeaderSize = 256;
inline constexpr std::size_t kNameFieldSize = 64;
inline constexpr std::size_t kCookieSize = 8;

inline constexpr std::uint16_t kPrompt = 0x0101;
inline constexpr std::uint16_t kAcknowledge = 0x0202;
inline constexpr std::uint16_t kDone = 0x0204;

// The checksum of no bytes at all, as the empty-checksum fields carry it.
inline constexpr std::uint32_t kEmptyChecksum = 0xFFFF0000u;

// The prompt the sender writes for one file: 256 bytes.  Throws
// std::length_error when the name does not fit its 64-byte field.
std::string BuildPromptHeader(std::string_view fileName, std::uint32_t size, std::uint32_t checksum);

// The acknowledge or done header answering a received prompt (at least 256
// bytes): "OFT2", the length 256, type, cookie, then the prompt's bytes 16
// to 255 unchanged.  Throws std::invalid_argument for a cookie of other than
// 8 bytes or a prompt shorter than 256 bytes.
std::string BuildReplyHeader(std::uint16_t type, std::string_view cookie, std::string_view prompt);

// The fields of a received header the engine looks at.
struct Header {
  std::uint16_t type = 0;
  std::string cookie;  // bytes 8-15
  std::uint32_t size = 0;
  std::uint32_t checksum = 0;
  std::string fileName;  // the name field up to its first zero byte
};
// Reads a whole header (at least 256 bytes); throws std::invalid_argument
// when it is shorter.
Header ParseHeader(std::string_view header);

// Collects one header from the pieces of a connection.  The header's length
// is the word at bytes 4-5; a header ends only when that many bytes are in.
class HeaderFramer {
 public:
  // Takes bytes from the front of piece, as many as the header still needs;
  // returns how many it took.  Throws std::runtime_error when the magic is
  // not "OFT2" or the length field is below 256.
  std::size_t Feed(std::string_view piece);
  bool Complete() const { return need_ != 0 && buffer_.size() == need_; }
  // The whole header once complete.
  const std::string& Bytes() const { return buffer_; }
  void Reset() {
    buffer_.clear();
    need_ = 0;
  }

 private:
  std::string buffer_;
  std::size_t need_ = 0;  // 0 until the length field is in
};

// The file checksum, computed piece by piece over the whole file: c starts
// at 0x0000FFFF; each byte b at offset i subtracts b << 8 (even i) or b (odd
// i) with an end-around borrow; at the end c is folded twice to 16 bits and
// the field is c << 16.
class Checksum {
 public:
  void Update(std::string_view bytes);
  std::uint32_t Value() const;

 private:
  // c is kept as its residue: the subtraction with end-around borrow is
  // subtraction modulo 2^32 - 1, so only the sum of the subtracted values
  // matters.
  std::uint64_t sum_ = 0;  // modulo 2^32 - 1
  bool odd_ = false;       // whether the next byte sits at an odd offset
};

}  // namespace tolvane::transfer::oft2
