// SNAC header: family, subtype, flags, request id, then the body.
#pragma once

#include "codec/snac_ids.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::codec {

inline constexpr std::size_t kSnacHeaderSize = 10;

struct SnacView {
  constexpr SnacId Id() const { return {family, subtype}; }

  std::uint16_t family = 0;
  std::uint16_t subtype = 0;
  std::uint16_t flags = 0;
  std::uint32_t requestId = 0;
  std::string_view body;   // from offset 10 on
  std::string_view whole;  // the SNAC including its header
};

// Throws std::out_of_range when data holds fewer than 10 bytes.
SnacView ParseSnac(std::string_view data);
// The 10-byte header.
std::string SnacHeader(std::uint16_t family, std::uint16_t subtype, std::uint16_t flags,
                       std::uint32_t requestId);
// The same for a named command (codec/snac_ids.hpp): every builder starts
// its SNAC with this.
inline std::string SnacHeader(SnacId id, std::uint16_t flags, std::uint32_t requestId) {
  return SnacHeader(id.family, id.subtype, flags, requestId);
}

}  // namespace tolvane::codec
