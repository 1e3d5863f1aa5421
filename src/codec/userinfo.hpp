// The user info block that servers put ahead of messages, presence reports,
// profiles and chat occupants: screen name (one-byte length), warning level
// word, TLV count word, that many TLVs.
#pragma once

#include "codec/reader.hpp"
#include "codec/tlv.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane::codec {

struct UserInfo {
  std::string screenName;
  std::uint16_t warningLevel = 0;
  TlvChain tlvs;  // views into the bytes the block was read from

  // TLV 0x0001 (user class) wherever it stands among the TLVs.
  std::optional<std::uint16_t> UserClass() const;
  // TLV 0x0003 (sign-on time, seconds since the epoch).
  std::optional<std::uint32_t> SignonTime() const;
  // TLV 0x000F (online seconds).
  std::optional<std::uint32_t> OnlineSeconds() const;
};

// Reads one block and leaves r just behind its last TLV.  Throws
// std::out_of_range when the block is cut short.
UserInfo ReadUserInfo(ByteReader& r);

}  // namespace tolvane::codec
