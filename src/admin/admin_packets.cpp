#include "admin/admin_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"

namespace tolvane::admin {

namespace {
namespace snac = codec::snac;
using codec::SnacHeader;

std::string Hex(const char* list) { return codec::HexToBin(list); }
std::string OptionalTlv(std::uint16_t type, const std::string& value) {
  return value.empty() ? std::string() : codec::MakeTLV(type, value);
}
std::string CharsetTlv() { return codec::MakeTLV(kTlvSearchCharset, "us-ascii"); }
}  // namespace

std::string BuildPasswordChange(const std::string& oldPassword, const std::string& newPassword) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x00000004) + codec::MakeTLV(kTlvNewPassword, newPassword) +
         codec::MakeTLV(kTlvOldPassword, oldPassword);
}

std::string BuildEmailChange(const std::string& newEmail) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x67240004) + codec::MakeTLV(kTlvEmail, newEmail);
}

std::string BuildUserNameFormat(const std::string& formattedName) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x00010004) + codec::MakeTLV(kTlvFormattedName, formattedName);
}

std::string BuildAccountConfirmation() { return SnacHeader(snac::kConfirmRequest, 0, 0x66CA0006); }

std::string BuildRegStatus(long long status) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x00000004) +
         codec::MakeTLV(kTlvRegStatus, codec::IntToWord(status));
}

std::string BuildAccountInfoRequest(int requestType) {
  std::string snac = SnacHeader(snac::kAccountInfoRequest, 0, 0x00000000);
  switch (requestType) {
    case 1: snac += codec::MakeTLV(kTlvFormattedName, {}); break;
    case 2: snac += codec::MakeTLV(kTlvEmail, {}); break;
    case 3: snac += codec::MakeTLV(kTlvRegStatus, {}); break;
    default: break;
  }
  return snac;
}

std::string BuildInterestSearch(const std::string& interest) {
  return SnacHeader(snac::kDirectorySearch, 0, 0x72840002) + CharsetTlv() +
         codec::MakeTLV(kTlvNestedFields, Hex("00 01")) + codec::MakeTLV(kTlvKeyword, interest);
}

std::string BuildInformationSearch(const DirectoryFields& f) {
  std::string snac = SnacHeader(snac::kDirectorySearch, 0, 0x00000002) + CharsetTlv() +
                     codec::MakeTLV(kTlvNestedFields, Hex("00 00"));
  snac += OptionalTlv(kTlvFirstName, f.firstName);
  snac += OptionalTlv(kTlvLastName, f.lastName);
  snac += OptionalTlv(kTlvMiddleName, f.middleName);
  snac += OptionalTlv(kTlvMaidenName, f.maidenName);
  snac += OptionalTlv(kTlvCountry, f.countryAbrev);
  snac += OptionalTlv(kTlvState, f.state);
  snac += OptionalTlv(kTlvCity, f.city);
  const std::string inner = Hex("00 01") + OptionalTlv(kTlvNickname, f.nickName) + OptionalTlv(kTlvZip, f.zip) +
                            OptionalTlv(kTlvStreet, f.streetAddress);
  return snac + codec::MakeTLV(kTlvNestedFields, inner);
}

std::string BuildEmailSearch(const std::string& emailAddress) {
  return SnacHeader(snac::kFindByEmail, 0, 0x00000002) + emailAddress;
}

std::string BuildSetDirectoryInfo(const DirectoryFields& f) {
  std::string snac = SnacHeader(snac::kSetDirectoryInfo, 0, 0x00020009);
  snac += codec::MakeTLV(kTlvFirstName, f.firstName);
  snac += codec::MakeTLV(kTlvLastName, f.lastName);
  snac += codec::MakeTLV(kTlvMiddleName, f.middleName);
  snac += codec::MakeTLV(kTlvMaidenName, f.maidenName);
  snac += codec::MakeTLV(kTlvCountry, f.countryAbrev);
  snac += codec::MakeTLV(kTlvState, f.state);
  snac += codec::MakeTLV(kTlvCity, f.city);
  snac += codec::MakeTLV(kTlvNestedFields, Hex("00 01"));
  snac += codec::MakeTLV(kTlvNickname, f.nickName);
  snac += codec::MakeTLV(kTlvZip, f.zip);
  snac += codec::MakeTLV(kTlvStreet, f.streetAddress);
  return snac;
}

std::string BuildDirectoryInfoRequest(const std::string& userName) {
  return SnacHeader(snac::kDirectoryInfoQuery, 0, 0x0F54000B) + codec::PrefixByteLen(userName);
}

std::string BuildFriendInvite(const std::string& friendAddress, const std::string& message) {
  return SnacHeader(snac::kInviteFriend, 0, 0x00000000) + codec::MakeTLV(kTlvInviteEmail, friendAddress) +
         codec::MakeTLV(kTlvInviteMessage, message);
}

}  // namespace tolvane::admin
