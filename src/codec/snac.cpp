/*
 * Writes SNAC headers and holds the failure path of the inline ParseSnac.
 */
#include "codec/snac.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include <stdexcept>

namespace tolvane::codec {

void ThrowShortSnac(std::size_t size) {
  throw std::out_of_range("ParseSnac: " + std::to_string(size) + " bytes, a SNAC header needs 10");
}

std::string SnacHeader(std::uint16_t family, std::uint16_t subtype, std::uint16_t flags,
                       std::uint32_t requestId) {
  // The fields add up to 2 + 2 + 2 + 4 = 10 bytes, matching kSnacHeaderSize.
  return IntToWord(family) + IntToWord(subtype) + IntToWord(flags) + NumToDWord(requestId);
}

}  // namespace tolvane::codec
