// The SNACs that edit the server-stored list (family 0x0013).  Every builder
// returns the whole SNAC, header included; random request bytes are passed
// in.  Names longer than 65535 bytes and ids outside 0..65535 throw
// std::out_of_range.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::commands {

// 13,08 with one buddy item.  requestRandom is the two random bytes that
// open the request id (it ends in 00 08); groupId and buddyFlag are written
// as the raw bytes they hold.
std::string AddBuddyPacket(const std::string& buddy, const std::string& groupId, const std::string& buddyFlag,
                           const std::string& requestRandom);
// 13,11: start of an edit (no body).
std::string EditStartPacket();
// 13,0A with one buddy item.
std::string RemoveBuddyPacket(const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag);
// 13,08 / 13,0A with the deny item every blocked user shares (item id 0x1BEA).
std::string BlockUserPacket(const std::string& userName);
std::string UnblockUserPacket(const std::string& userName);
// 13,09 with the privacy settings item.  Types 1, 2 and 3 write the modes
// 01, 05 and 02; any other type leaves the mode byte out together with the
// low byte of its length (the block length still says 21).
std::string SetPrivacyPacket(int privacyType);
// 13,07: the list is in use (no body).
std::string ListActivationPacket();

}  // namespace tolvane::commands
