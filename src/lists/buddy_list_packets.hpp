// The SNACs that edit the server-stored list (family 0x0013).  Every builder
// returns the whole SNAC, header included; random request bytes are passed
// in.  Names longer than 65535 bytes and ids outside 0..65535 throw
// std::out_of_range.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::lists {

// 13,08 with one buddy item.  requestRandom is the two random bytes that
// open the request id (it ends in 00 08; any other length throws
// std::out_of_range); groupId and buddyFlag are written as the raw bytes
// they hold.
std::string BuildAddBuddy(const std::string& buddy, const std::string& groupId, const std::string& buddyFlag,
                           const std::string& requestRandom);
// 13,08 with one group item: the name, groupId, item id 0, type 0x0001 and a
// TLV block holding an empty member list (TLV 0x00C8), request id
// kAddGroupRequestId.
inline constexpr std::uint32_t kAddGroupRequestId = 0x00050008;
inline constexpr std::uint16_t kTlvMembers = 0x00C8;
std::string BuildAddGroup(const std::string& groupName, std::uint16_t groupId);
// The request ids of the other edits (AddBuddy's is random, ending in 00 08).
inline constexpr std::uint32_t kRemoveBuddyRequestId = 0x00000000;
inline constexpr std::uint32_t kBlockRequestId = 0x00020008;
inline constexpr std::uint32_t kUnblockRequestId = 0x0003000A;
inline constexpr std::uint32_t kSetPrivacyRequestId = 0x00000000;
inline constexpr std::uint32_t kAddPrivacyRequestId = 0x00000008;
// 13,11: start of an edit (no body).
std::string BuildEditStart();
// 13,0A with one buddy item.
std::string BuildRemoveBuddy(const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag);

// The item id UnblockUser names when it knows no deny item of the user
// (every deny item of earlier versions of this engine had it), and the one
// the privacy settings item gets when SetPrivacy has to add it.
inline constexpr std::uint16_t kDefaultDenyItemId = 0x1BEA;
inline constexpr std::uint16_t kDefaultPrivacyItemId = 0x5426;

// TLVs of the privacy settings item.
inline constexpr std::uint16_t kTlvPrivacyMode = 0x00CA;  // one byte: who may reach us
inline constexpr std::uint16_t kTlvClassMask = 0x00CB;    // user classes that may see us
inline constexpr std::uint16_t kTlvVisibility = 0x00CC;   // presence flags shown to others

// 13,08 / 13,0A with the deny item of userName: group id 0x0000, the given
// item id, type 0x0003, empty TLV block.
std::string BuildBlockUser(const std::string& userName, std::uint16_t itemId);
std::string BuildUnblockUser(const std::string& userName, std::uint16_t itemId);
// The privacy settings item with the given item id, as an update (13,09) of
// an item the list holds or an addition (13,08).  Types 1, 2 and 3 write
// the modes 01, 05 and 02; any other type leaves the mode byte out together
// with the low byte of its length (the block length still says 21).
std::string BuildSetPrivacy(int privacyType, std::uint16_t itemId);
std::string BuildAddPrivacy(int privacyType, std::uint16_t itemId);
// 13,07: the list is in use (no body).
std::string BuildListActivation();

}  // namespace tolvane::lists
