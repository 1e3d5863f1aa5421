#include "commands/buddy_list_packets.hpp"

#include "codec/bytes.hpp"

namespace tolvane::commands {

namespace {
// Group id 0x0000, the item id, type 0x0003 (deny), empty TLV block.
std::string DenyItem(const std::string& userName, std::uint16_t itemId) {
  return codec::PrefixWordLen(userName) + codec::HexToBin("00 00") + codec::IntToWord(itemId) +
         codec::HexToBin("00 03 00 00");
}
// Empty name, group id 0x0000, the item id, type 0x0004, then the mode,
// permit-mask and visibility TLVs (21 bytes, even when the mode is left out).
std::string PrivacyItem(int privacyType, std::uint16_t itemId) {
  std::string mode;
  switch (privacyType) {
    case 1: mode = codec::HexToBin("01 01"); break;
    case 2: mode = codec::HexToBin("01 05"); break;
    case 3: mode = codec::HexToBin("01 02"); break;
    default: break;  // neither the low length byte nor a mode byte
  }
  return codec::HexToBin("00 00 00 00") + codec::IntToWord(itemId) + codec::HexToBin("00 04 00 15 00 CA 00") + mode +
         codec::HexToBin("00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF");
}
// Type 0x0000 (buddy), empty TLV block.
const std::string kBuddyItemTail = codec::HexToBin("00 00 00 00");
}  // namespace

std::string AddBuddyPacket(const std::string& buddy, const std::string& groupId, const std::string& buddyFlag,
                           const std::string& requestRandom) {
  return codec::HexToBin("00 13 00 08 00 00") + requestRandom + codec::HexToBin("00 08") +
         codec::PrefixWordLen(buddy) + groupId + buddyFlag + kBuddyItemTail;
}

std::string EditStartPacket() { return codec::HexToBin("00 13 00 11 00 00 00 00 00 11"); }

std::string RemoveBuddyPacket(const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag) {
  return codec::HexToBin("00 13 00 0A 00 00 00 00 00 00") + codec::PrefixWordLen(buddy) + codec::IntToWord(groupId) +
         codec::IntToWord(buddyFlag) + kBuddyItemTail;
}

std::string BlockUserPacket(const std::string& userName, std::uint16_t itemId) {
  return codec::HexToBin("00 13 00 08 00 00 00 02 00 08") + DenyItem(userName, itemId);
}

std::string UnblockUserPacket(const std::string& userName, std::uint16_t itemId) {
  return codec::HexToBin("00 13 00 0A 00 00 00 03 00 0A") + DenyItem(userName, itemId);
}

std::string SetPrivacyPacket(int privacyType, std::uint16_t itemId) {
  return codec::HexToBin("00 13 00 09 00 00 00 00 00 00") + PrivacyItem(privacyType, itemId);
}

std::string AddPrivacyPacket(int privacyType, std::uint16_t itemId) {
  return codec::HexToBin("00 13 00 08 00 00 00 00 00 08") + PrivacyItem(privacyType, itemId);
}

std::string ListActivationPacket() { return codec::HexToBin("00 13 00 07 00 00 00 00 00 00"); }

}  // namespace tolvane::commands
