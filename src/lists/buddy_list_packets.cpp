#include "lists/buddy_list_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"

#include <stdexcept>

namespace tolvane::lists {

namespace {
namespace snac = codec::snac;
using codec::SnacHeader;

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
  // The mode TLV is written by hand: the low byte of its length goes with the
  // mode byte (both are left out for any other type).
  return codec::HexToBin("00 00 00 00") + codec::IntToWord(itemId) + codec::HexToBin("00 04 00 15") +
         codec::IntToWord(kTlvPrivacyMode) + codec::HexToBin("00") + mode +
         codec::MakeTLV(kTlvVisibility, codec::HexToBin("00 00 00 00")) +
         codec::MakeTLV(kTlvClassMask, codec::HexToBin("FF FF FF FF"));
}
// Type 0x0000 (buddy), empty TLV block.
const std::string kBuddyItemTail = codec::HexToBin("00 00 00 00");
}  // namespace

std::string BuildAddBuddy(const std::string& buddy, const std::string& groupId, const std::string& buddyFlag,
                           const std::string& requestRandom) {
  if (requestRandom.size() != 2) throw std::out_of_range("AddBuddyPacket: the request id opens with 2 random bytes");
  const std::uint32_t requestId = (static_cast<std::uint32_t>(codec::WordToInt(requestRandom)) << 16) | 0x0008;
  return SnacHeader(snac::kStoredListAdd, 0, requestId) + codec::PrefixWordLen(buddy) + groupId + buddyFlag +
         kBuddyItemTail;
}

std::string BuildAddGroup(const std::string& groupName, std::uint16_t groupId) {
  return SnacHeader(snac::kStoredListAdd, 0, kAddGroupRequestId) + codec::PrefixWordLen(groupName) +
         codec::IntToWord(groupId) + codec::HexToBin("00 00 00 01") + codec::PrefixWordLen(codec::MakeTLV(kTlvMembers, {}));
}

std::string BuildEditStart() { return SnacHeader(snac::kStoredListEditStart, 0, 0x00000011); }

std::string BuildRemoveBuddy(const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag) {
  return SnacHeader(snac::kStoredListDelete, 0, kRemoveBuddyRequestId) + codec::PrefixWordLen(buddy) + codec::IntToWord(groupId) +
         codec::IntToWord(buddyFlag) + kBuddyItemTail;
}

std::string BuildBlockUser(const std::string& userName, std::uint16_t itemId) {
  return SnacHeader(snac::kStoredListAdd, 0, kBlockRequestId) + DenyItem(userName, itemId);
}

std::string BuildUnblockUser(const std::string& userName, std::uint16_t itemId) {
  return SnacHeader(snac::kStoredListDelete, 0, kUnblockRequestId) + DenyItem(userName, itemId);
}

std::string BuildSetPrivacy(int privacyType, std::uint16_t itemId) {
  return SnacHeader(snac::kStoredListUpdate, 0, kSetPrivacyRequestId) + PrivacyItem(privacyType, itemId);
}

std::string BuildAddPrivacy(int privacyType, std::uint16_t itemId) {
  return SnacHeader(snac::kStoredListAdd, 0, kAddPrivacyRequestId) + PrivacyItem(privacyType, itemId);
}

std::string BuildListActivation() { return SnacHeader(snac::kStoredListActivate, 0, 0x00000000); }

}  // namespace tolvane::lists
