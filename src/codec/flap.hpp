// FLAP frames: "*", channel byte, sequence word, data-length word, data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::codec {

inline constexpr std::size_t kFlapHeaderSize = 6;

// The whole frame, appended to out (the connection layer frames every send
// this way, in storage it keeps); throws std::out_of_range for a channel
// outside 0..255, a sequence number outside 0..65535 or more than 65535 data
// bytes, leaving out as it was.
void AppendFlap(std::string& out, int channel, int sequence, std::string_view data);
// The same as a string of its own.
std::string BuildFlap(int channel, int sequence, std::string_view data);

struct FlapView {
  std::uint8_t marker = 0;
  std::uint8_t channel = 0;
  std::uint16_t sequence = 0;
  std::uint16_t length = 0;
  std::string_view data;  // the bytes after the header (as many as there are)
};

// Throws the std::out_of_range of ParseFlap for a frame of size bytes.
[[noreturn]] void ThrowShortFlap(std::size_t size);

// Reads the header of a frame of at least 6 bytes (throws std::out_of_range
// for less); data is everything after the header.
inline FlapView ParseFlap(std::string_view frame) {
  if (frame.size() < kFlapHeaderSize) [[unlikely]] ThrowShortFlap(frame.size());
  const auto byte = [frame](std::size_t at) { return static_cast<unsigned char>(frame[at]); };
  FlapView v;
  v.marker = byte(0);
  v.channel = byte(1);
  v.sequence = static_cast<std::uint16_t>((byte(2) << 8) | byte(3));
  v.length = static_cast<std::uint16_t>((byte(4) << 8) | byte(5));
  v.data = frame.substr(kFlapHeaderSize);
  return v;
}

}  // namespace tolvane::codec
