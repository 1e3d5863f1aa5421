#include "codec/snac.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include <stdexcept>

namespace tolvane::codec {

SnacView ParseSnac(std::string_view data) {
  if (data.size() < kSnacHeaderSize) {
    throw std::out_of_range("ParseSnac: " + std::to_string(data.size()) +
                            " bytes, a SNAC header needs 10");
  }
  ByteReader r(data);
  SnacView v;
  v.family = r.U16();
  v.subtype = r.U16();
  v.flags = r.U16();
  v.requestId = r.U32();
  v.body = r.Rest();
  v.whole = data;
  return v;
}

std::string SnacHeader(std::uint16_t family, std::uint16_t subtype, std::uint16_t flags,
                       std::uint32_t requestId) {
  return IntToWord(family) + IntToWord(subtype) + IntToWord(flags) + NumToDWord(requestId);
}

}  // namespace tolvane::codec
