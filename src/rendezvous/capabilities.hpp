// The capability GUIDs the engine knows: their names in capability texts,
// which the engine announces, and the features that propose by them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolvane::rendezvous {

struct Capability {
  std::string_view guid;  // written form, e.g. "09461345-4C7F-11D1-8222-444553540000"
  std::string_view name;  // piece of capability texts (", Direct IM"), empty when hex form
  bool announced;         // part of the engine's own capability block
  bool secureOnly;        // announced only while SecureID is true
};

inline constexpr std::string_view kTalkGuid = "09461341-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kDirectImGuid = "09461345-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kFileTransferGuid = "09461343-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kBuddyIconGuid = "09461346-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kAddInsGuid = "09461347-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kSecurityGuid = "09460001-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kFileSharingGuid = "09461348-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kSendBuddyListGuid = "0946134B-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kLiveVideoGuid = "09460101-4C7F-11D1-8222-444553540000";
inline constexpr std::string_view kChatGuid = "748F2420-6287-11D1-8222-444553540000";

// All fourteen, in table order.
const std::array<Capability, 14>& CapabilityTable();

// The 16 bytes of a GUID text.
std::string CapabilityBytes(std::string_view guid);

// The engine's own capability block, in announcement order: 192 bytes, or
// 208 with the security capability last.
std::string OwnCapabilityBlock(bool secureId);

// Text piece of one (up to) 16-byte piece of a capability list: the table
// name, or ", " and the upper-case hex digits.
std::string CapabilityPieceText(std::string_view piece);

// Text of a whole capability list (16-byte pieces), without the leading
// ", ": "Direct IM, Buddy Icon".  Empty for an empty list.
std::string CapabilityListText(std::string_view list);

}  // namespace tolvane::rendezvous
