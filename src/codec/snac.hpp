// SNAC header: family, subtype, flags, request id, then the body.
#pragma once

#include "codec/snac_ids.hpp"

#include <cstddef>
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

// Throws the std::out_of_range of ParseSnac for data of size bytes.
[[noreturn]] void ThrowShortSnac(std::size_t size);

// Throws std::out_of_range when data holds fewer than 10 bytes.
inline SnacView ParseSnac(std::string_view data) {
  if (data.size() < kSnacHeaderSize) [[unlikely]] ThrowShortSnac(data.size());
  const auto byte = [data](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])); };
  SnacView v;
  v.family = static_cast<std::uint16_t>((byte(0) << 8) | byte(1));
  v.subtype = static_cast<std::uint16_t>((byte(2) << 8) | byte(3));
  v.flags = static_cast<std::uint16_t>((byte(4) << 8) | byte(5));
  v.requestId = (byte(6) << 24) | (byte(7) << 16) | (byte(8) << 8) | byte(9);
  v.body = data.substr(kSnacHeaderSize);
  v.whole = data;
  return v;
}
// The 10-byte header.
std::string SnacHeader(std::uint16_t family, std::uint16_t subtype, std::uint16_t flags,
                       std::uint32_t requestId);
// The same for a named command (codec/snac_ids.hpp): every builder starts
// its SNAC with this.
inline std::string SnacHeader(SnacId id, std::uint16_t flags, std::uint32_t requestId) {
  return SnacHeader(id.family, id.subtype, flags, requestId);
}

}  // namespace tolvane::codec
