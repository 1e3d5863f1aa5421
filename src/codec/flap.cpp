/*
 * Builds outgoing FLAP frames and holds the failure path of the inline ParseFlap. All ranges are
 * checked before the first byte is written, because the header fields have fixed widths.
 */
#include "codec/flap.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include <stdexcept>

namespace tolvane::codec {

std::string BuildFlap(int channel, int sequence, std::string_view data) {
  if (channel < 0 || channel > 255) {
    throw std::out_of_range("BuildFlap: channel " + std::to_string(channel) + " outside 0..255");
  }
  if (sequence < 0 || sequence > 65535) {
    throw std::out_of_range("BuildFlap: sequence " + std::to_string(sequence) +
                            " outside 0..65535");
  }
  if (data.size() > 65535) {
    throw std::out_of_range("BuildFlap: " + std::to_string(data.size()) +
                            " data bytes exceed 65535");
  }
  std::string frame;
  frame.reserve(kFlapHeaderSize + data.size());
  frame.push_back('*');
  frame.push_back(static_cast<char>(channel));
  frame += IntToWord(sequence);
  // The length counts the data alone, not the header: channel 2, sequence 258 and data "A" give 2A
  // 02 01 02 00 01 41.
  frame += IntToWord(static_cast<long long>(data.size()));
  frame.append(data);
  return frame;
}

void ThrowShortFlap(std::size_t size) {
  throw std::out_of_range("ParseFlap: " + std::to_string(size) + " bytes, a FLAP header needs 6");
}

}  // namespace tolvane::codec
