/*
 * Formats the failure of a bounds check, which Need runs before the position moves, so the offset
 * is where that check was made.
 */
#include "codec/reader.hpp"

#include <stdexcept>
#include <string>

namespace tolvane::codec {

void ByteReader::Fail(std::size_t n) const {
  throw std::out_of_range("ByteReader: " + std::to_string(n) + " bytes wanted at offset " +
                          std::to_string(pos_) + ", " + std::to_string(Remaining()) + " left");
}

}  // namespace tolvane::codec
