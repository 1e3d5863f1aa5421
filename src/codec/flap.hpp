// FLAP frames: "*", channel byte, sequence word, data-length word, data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::codec {

inline constexpr std::size_t kFlapHeaderSize = 6;

// The whole frame; throws std::out_of_range for a channel outside 0..255, a
// sequence number outside 0..65535 or more than 65535 data bytes.
std::string BuildFlap(int channel, int sequence, std::string_view data);

struct FlapView {
  std::uint8_t marker = 0;
  std::uint8_t channel = 0;
  std::uint16_t sequence = 0;
  std::uint16_t length = 0;
  std::string_view data;  // the bytes after the header (as many as there are)
};

// Reads the header of a frame of at least 6 bytes (throws std::out_of_range
// for less); data is everything after the header.
FlapView ParseFlap(std::string_view frame);

}  // namespace tolvane::codec
