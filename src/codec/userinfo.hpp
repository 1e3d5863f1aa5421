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

// TLVs of the user info block, whichever SNAC carries it.
inline constexpr std::uint16_t kTlvUserClass = 0x0001;      // user class word
inline constexpr std::uint16_t kTlvSignonTime = 0x0003;     // sign-on time, seconds since the epoch
inline constexpr std::uint16_t kTlvIdleMinutes = 0x0004;    // minutes idle (absent or 0: not idle)
inline constexpr std::uint16_t kTlvStatus = 0x0006;         // status flags (also what 01,1E sets)
inline constexpr std::uint16_t kTlvCapabilities = 0x000D;   // the user's capability GUIDs
inline constexpr std::uint16_t kTlvOnlineSeconds = 0x000F;  // seconds online
inline constexpr std::uint16_t kTlvIconIds = 0x001D;        // icon item ids and hashes

struct UserInfo {
  std::string screenName;
  std::uint16_t warningLevel = 0;
  TlvChain tlvs;  // views into the bytes the block was read from

  // TLV 0x0001 (user class) wherever it stands among the TLVs.
  std::optional<std::uint16_t> UserClass() const;
  // TLV 0x0003 (sign-on time, seconds since the epoch).
  std::optional<std::uint32_t> SignonTime() const;
  // TLV 0x0004 (minutes idle).
  std::optional<std::uint16_t> IdleMinutes() const;
  // TLV 0x000F (online seconds).
  std::optional<std::uint32_t> OnlineSeconds() const;
};

// Reads one block and leaves r just behind its last TLV.  Throws
// std::out_of_range when the block is cut short.
UserInfo ReadUserInfo(ByteReader& r);

}  // namespace tolvane::codec
