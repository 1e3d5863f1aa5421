// The SNACs of account administration (family 0x0007), the directory search
// (0x000F), the e-mail search (0x000A), the directory (0x0002) and friend
// invitations (0x0006).  Every builder returns the whole SNAC, header
// included.  A text longer than its length prefix allows, or a number that
// does not fit its field, throws std::out_of_range.
#pragma once

#include "admin/admin.hpp"

#include <string>

namespace tolvane::admin {

// 07,04: TLV 0x0002 new password, TLV 0x0012 old password.
std::string PasswordChangePacket(const std::string& oldPassword, const std::string& newPassword);
// 07,04: TLV 0x0011 the new address.
std::string EmailChangePacket(const std::string& newEmail);
// 07,04: TLV 0x0001 the new formatted screen name.
std::string UserNameFormatPacket(const std::string& formattedName);
// 07,06: no body.
std::string AccountConfirmationPacket();
// 07,04: TLV 0x0013 the status as a word (0..65535).
std::string RegStatusPacket(long long status);
// 07,02 with one empty TLV naming what is asked: 1 formatted screen name
// (0x0001), 2 e-mail (0x0011), 3 registration status (0x0013); any other
// type sends the header alone.
std::string AccountInfoRequestPacket(int requestType);

// 0F,02 by interest: charset "us-ascii", TLV 0x000A 00 01, TLV 0x000B.
std::string InterestSearchPacket(const std::string& interest);
// 0F,02 by directory fields: charset, TLV 0x000A 00 00, the non-empty name
// and place fields, then TLV 0x000A holding 00 01 and the non-empty
// nickname, ZIP and street fields.
std::string InformationSearchPacket(const DirectoryFields& fields);
// 0A,02: the address bytes right after the header (no TLV, no length).
std::string EmailSearchPacket(const std::string& emailAddress);
// 02,09: all eleven TLVs, empty fields as empty TLVs.
std::string SetDirectoryInfoPacket(const DirectoryFields& fields);
// 02,0B: the screen name with a one-byte length.
std::string DirectoryInfoRequestPacket(const std::string& userName);
// 06,02: TLV 0x0011 the friend's address, TLV 0x0015 the message.
std::string FriendInvitePacket(const std::string& friendAddress, const std::string& message);

}  // namespace tolvane::admin
