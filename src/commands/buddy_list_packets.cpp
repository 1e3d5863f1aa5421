#include "commands/buddy_list_packets.hpp"

#include "codec/bytes.hpp"

namespace tolvane::commands {

namespace {
// Item id 0x1BEA, type 0x0003 (deny), empty TLV block; group id 0x0000.
const std::string kDenyItemTail = codec::HexToBin("00 00 1B EA 00 03 00 00");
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

std::string BlockUserPacket(const std::string& userName) {
  return codec::HexToBin("00 13 00 08 00 00 00 02 00 08") + codec::PrefixWordLen(userName) + kDenyItemTail;
}

std::string UnblockUserPacket(const std::string& userName) {
  return codec::HexToBin("00 13 00 0A 00 00 00 03 00 0A") + codec::PrefixWordLen(userName) + kDenyItemTail;
}

std::string SetPrivacyPacket(int privacyType) {
  std::string mode;
  switch (privacyType) {
    case 1: mode = codec::HexToBin("01 01"); break;
    case 2: mode = codec::HexToBin("01 05"); break;
    case 3: mode = codec::HexToBin("01 02"); break;
    default: break;  // neither the low length byte nor a mode byte
  }
  return codec::HexToBin("00 13 00 09 00 00 00 00 00 00") +
         codec::HexToBin("00 00 00 00 54 26 00 04 00 15 00 CA 00") + mode +
         codec::HexToBin("00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF");
}

std::string ListActivationPacket() { return codec::HexToBin("00 13 00 07 00 00 00 00 00 00"); }

}  // namespace tolvane::commands
