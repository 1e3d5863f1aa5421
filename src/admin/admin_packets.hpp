// The SNACs of account administration (family 0x0007), the directory search
// (0x000F), the e-mail search (0x000A), the directory (0x0002) and friend
// invitations (0x0006).  Every builder returns the whole SNAC, header
// included.  A text longer than its length prefix allows, or a number that
// does not fit its field, throws std::out_of_range.
#pragma once

#include "admin/admin.hpp"

#include <cstdint>
#include <string>

namespace tolvane::admin {

// TLVs of account administration (07,02 to 07,05).
inline constexpr std::uint16_t kTlvFormattedName = 0x0001;  // the screen name as displayed
inline constexpr std::uint16_t kTlvNewPassword = 0x0002;
inline constexpr std::uint16_t kTlvErrorCode = 0x0008;      // why a change was refused (word)
inline constexpr std::uint16_t kTlvEmail = 0x0011;          // the account's e-mail address
inline constexpr std::uint16_t kTlvOldPassword = 0x0012;
inline constexpr std::uint16_t kTlvRegStatus = 0x0013;      // registration status (word)
// Directory fields, the same in 02,09, 02,0C and the 0F,02 search.
inline constexpr std::uint16_t kTlvFirstName = 0x0001;
inline constexpr std::uint16_t kTlvLastName = 0x0002;
inline constexpr std::uint16_t kTlvMiddleName = 0x0003;
inline constexpr std::uint16_t kTlvMaidenName = 0x0004;
inline constexpr std::uint16_t kTlvCountry = 0x0006;
inline constexpr std::uint16_t kTlvState = 0x0007;
inline constexpr std::uint16_t kTlvCity = 0x0008;
inline constexpr std::uint16_t kTlvNickname = 0x000C;
inline constexpr std::uint16_t kTlvZip = 0x000D;
inline constexpr std::uint16_t kTlvStreet = 0x0021;
// 00 00 or 00 01, then (in the search layout) more field TLVs.
inline constexpr std::uint16_t kTlvNestedFields = 0x000A;
// The directory search (0F,02 and its reply 0F,03).
inline constexpr std::uint16_t kTlvKeyword = 0x000B;          // an interest to search by
inline constexpr std::uint16_t kTlvSearchCharset = 0x001C;    // charset of the search terms
inline constexpr std::uint16_t kTlvFoundScreenName = 0x0009;  // a result's screen name
// The e-mail search reply (0A,03): one screen name each.
inline constexpr std::uint16_t kTlvEmailScreenName = 0x0001;
// A friend invitation (06,02).
inline constexpr std::uint16_t kTlvInviteEmail = 0x0011;  // the friend's address
inline constexpr std::uint16_t kTlvInviteMessage = 0x0015;

// 07,04: TLV 0x0002 new password, TLV 0x0012 old password.
std::string BuildPasswordChange(const std::string& oldPassword, const std::string& newPassword);
// 07,04: TLV 0x0011 the new address.
std::string BuildEmailChange(const std::string& newEmail);
// 07,04: TLV 0x0001 the new formatted screen name.
std::string BuildUserNameFormat(const std::string& formattedName);
// 07,06: no body.
std::string BuildAccountConfirmation();
// 07,04: TLV 0x0013 the status as a word (0..65535).
std::string BuildRegStatus(long long status);
// 07,02 with one empty TLV naming what is asked: 1 formatted screen name
// (0x0001), 2 e-mail (0x0011), 3 registration status (0x0013); any other
// type sends the header alone.
std::string BuildAccountInfoRequest(int requestType);

// 0F,02 by interest: charset "us-ascii", TLV 0x000A 00 01, TLV 0x000B.
std::string BuildInterestSearch(const std::string& interest);
// 0F,02 by directory fields: charset, TLV 0x000A 00 00, the non-empty name
// and place fields, then TLV 0x000A holding 00 01 and the non-empty
// nickname, ZIP and street fields.
std::string BuildInformationSearch(const DirectoryFields& fields);
// 0A,02: the address bytes right after the header (no TLV, no length).
std::string BuildEmailSearch(const std::string& emailAddress);
// 02,09: all eleven TLVs, empty fields as empty TLVs.
std::string BuildSetDirectoryInfo(const DirectoryFields& fields);
// 02,0B: the screen name with a one-byte length.
std::string BuildDirectoryInfoRequest(const std::string& userName);
// 06,02: TLV 0x0011 the friend's address, TLV 0x0015 the message.
std::string BuildFriendInvite(const std::string& friendAddress, const std::string& message);

}  // namespace tolvane::admin
