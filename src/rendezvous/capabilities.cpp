/*
 * Converts between capability GUIDs and the bytes and text made from them. One constant table
 * pairs GUIDs with display names. Outgoing blocks follow a separate order list, while received
 * lists are cut into 16-byte pieces and matched against the named table entries. The table and the
 * byte form of its named entries are each built once, on first use, and shared from then on.
 */
#include "rendezvous/capabilities.hpp"

#include "codec/bytes.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane::rendezvous {

const std::array<Capability, 14>& CapabilityTable() {
  static const std::array<Capability, 14> kTable = {{
      {kTalkGuid, ", Talk", true, false},
      {kDirectImGuid, ", Direct IM", true, false},
      {kFileTransferGuid, ", File Transfer", true, false},
      {kBuddyIconGuid, ", Buddy Icon", true, false},
      {kAddInsGuid, ", Add-Ins", true, false},
      {kSecurityGuid, ", Security Enabled", true, true},
      {kFileSharingGuid, ", File Sharing", true, false},
      {kSendBuddyListGuid, ", Send BuddyList", true, false},
      {kLiveVideoGuid, ", Live Video", false, false},
      {kChatGuid, ", Chat", true, false},
      {"09461342-4C7F-11D1-8222-444553540000", "", true, false},
      {"0946134A-4C7F-11D1-8222-444553540000", "", true, false},
      {"0946134D-4C7F-11D1-8222-444553540000", "", true, false},
      {"0946134E-4C7F-11D1-8222-444553540000", "", true, false},
  }};
  return kTable;
}

std::string CapabilityBytes(std::string_view guid) { return codec::GuidToBin(guid); }

// The list below decides what goes out. The table's announced and secureOnly flags are not read
// here, so a change to what is announced has to be made in both places.
std::string OwnCapabilityBlock(bool secureId) {
  // The order in which the engine announces its own capabilities (not the table order).
  static constexpr std::string_view kOrder[] = {
      kTalkGuid,
      "09461342-4C7F-11D1-8222-444553540000",
      kFileTransferGuid,
      kDirectImGuid,
      kBuddyIconGuid,
      kAddInsGuid,
      kFileSharingGuid,
      "0946134A-4C7F-11D1-8222-444553540000",
      kSendBuddyListGuid,
      "0946134D-4C7F-11D1-8222-444553540000",
      "0946134E-4C7F-11D1-8222-444553540000",
      kChatGuid,
  };
  std::string block;
  block.reserve(208);
  for (std::string_view g : kOrder) block += CapabilityBytes(g);
  if (secureId) block += CapabilityBytes(kSecurityGuid);
  return block;
}

namespace {
// The named capabilities' 16 bytes, taken from the table's GUID text once.
struct NamedCapability {
  std::string bytes;
  // Points into the table's string literals, so it stays valid for the whole run.
  std::string_view name;
};
const std::vector<NamedCapability>& NamedCapabilities() {
  static const std::vector<NamedCapability> kNamed = [] {
    std::vector<NamedCapability> named;
    for (const Capability& c : CapabilityTable())
      if (!c.name.empty()) named.push_back({CapabilityBytes(c.guid), c.name});
    return named;
  }();
  return kNamed;
}
}  // namespace

std::string CapabilityPieceText(std::string_view piece) {
  // A shorter last piece cannot match a name and falls through to the hex form.
  if (piece.size() == 16) {
    for (const NamedCapability& c : NamedCapabilities())
      if (c.bytes == piece) return std::string(c.name);
  }
  std::string hex = codec::BinToHex(piece);
  hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
  return ", " + hex;
}

std::string CapabilityListText(std::string_view list) {
  std::string text;
  // substr stops at the end of the list, so 40 bytes give pieces of 16, 16 and 8.
  for (std::size_t p = 0; p < list.size(); p += 16) text += CapabilityPieceText(list.substr(p, 16));
  // Each piece starts with a comma and a space, so the first two characters of the joined text are
  // cut off.
  return text.size() >= 2 ? text.substr(2) : std::string();
}

}  // namespace tolvane::rendezvous
