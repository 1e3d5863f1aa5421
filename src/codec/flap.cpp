#include "codec/flap.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include <stdexcept>

namespace tolvane::codec {

void AppendFlap(std::string& out, int channel, int sequence, std::string_view data) {
  if (channel < 0 || channel > 255) {
    throw std::out_of_range("FLAP channel " + std::to_string(channel) + " outside 0..255");
  }
  if (sequence < 0 || sequence > 65535) {
    throw std::out_of_range("FLAP sequence " + std::to_string(sequence) + " outside 0..65535");
  }
  if (data.size() > 65535) {
    throw std::out_of_range("FLAP data of " + std::to_string(data.size()) + " bytes exceeds 65535");
  }
  out.reserve(out.size() + kFlapHeaderSize + data.size());
  out.push_back('*');
  out.push_back(static_cast<char>(channel));
  out.push_back(static_cast<char>(sequence >> 8));
  out.push_back(static_cast<char>(sequence & 0xFF));
  out.push_back(static_cast<char>(data.size() >> 8));
  out.push_back(static_cast<char>(data.size() & 0xFF));
  out.append(data);
}

std::string BuildFlap(int channel, int sequence, std::string_view data) {
  std::string frame;
  AppendFlap(frame, channel, sequence, data);
  return frame;
}

void ThrowShortFlap(std::size_t size) {
  throw std::out_of_range("ParseFlap: " + std::to_string(size) + " bytes, a FLAP header needs 6");
}

}  // namespace tolvane::codec
