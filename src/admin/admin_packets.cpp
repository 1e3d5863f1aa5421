#include "admin/admin_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"

namespace tolvane::admin {

namespace {
namespace snac = codec::snac;
using codec::SnacHeader;

std::string Hex(const char* list) { return codec::HexToBin(list); }
std::string OptionalTlv(int type, const std::string& value) {
  return value.empty() ? std::string() : codec::MakeTLV(type, value);
}
std::string CharsetTlv() { return codec::MakeTLV(0x001C, "us-ascii"); }
}  // namespace

std::string PasswordChangePacket(const std::string& oldPassword, const std::string& newPassword) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x00000004) + codec::MakeTLV(0x0002, newPassword) +
         codec::MakeTLV(0x0012, oldPassword);
}

std::string EmailChangePacket(const std::string& newEmail) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x67240004) + codec::MakeTLV(0x0011, newEmail);
}

std::string UserNameFormatPacket(const std::string& formattedName) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x00010004) + Hex("00 01") + codec::PrefixWordLen(formattedName);
}

std::string AccountConfirmationPacket() { return SnacHeader(snac::kConfirmRequest, 0, 0x66CA0006); }

std::string RegStatusPacket(long long status) {
  return SnacHeader(snac::kAccountChangeRequest, 0, 0x00000004) + codec::MakeTLV(0x0013, codec::IntToWord(status));
}

std::string AccountInfoRequestPacket(int requestType) {
  std::string snac = SnacHeader(snac::kAccountInfoRequest, 0, 0x00000000);
  switch (requestType) {
    case 1: snac += Hex("00 01 00 00"); break;
    case 2: snac += Hex("00 11 00 00"); break;
    case 3: snac += Hex("00 13 00 00"); break;
    default: break;
  }
  return snac;
}

std::string InterestSearchPacket(const std::string& interest) {
  return SnacHeader(snac::kDirectorySearch, 0, 0x72840002) + CharsetTlv() + Hex("00 0A 00 02 00 01") +
         codec::MakeTLV(0x000B, interest);
}

std::string InformationSearchPacket(const DirectoryFields& f) {
  std::string snac =
      SnacHeader(snac::kDirectorySearch, 0, 0x00000002) + CharsetTlv() + codec::MakeTLV(0x000A, Hex("00 00"));
  snac += OptionalTlv(0x0001, f.firstName);
  snac += OptionalTlv(0x0002, f.lastName);
  snac += OptionalTlv(0x0003, f.middleName);
  snac += OptionalTlv(0x0004, f.maidenName);
  snac += OptionalTlv(0x0006, f.countryAbrev);
  snac += OptionalTlv(0x0007, f.state);
  snac += OptionalTlv(0x0008, f.city);
  const std::string inner =
      Hex("00 01") + OptionalTlv(0x000C, f.nickName) + OptionalTlv(0x000D, f.zip) + OptionalTlv(0x0021, f.streetAddress);
  return snac + codec::MakeTLV(0x000A, inner);
}

std::string EmailSearchPacket(const std::string& emailAddress) {
  return SnacHeader(snac::kFindByEmail, 0, 0x00000002) + emailAddress;
}

std::string SetDirectoryInfoPacket(const DirectoryFields& f) {
  return SnacHeader(snac::kSetDirectoryInfo, 0, 0x00020009) + codec::MakeTLV(0x0001, f.firstName) +
         codec::MakeTLV(0x0002, f.lastName) + codec::MakeTLV(0x0003, f.middleName) +
         codec::MakeTLV(0x0004, f.maidenName) + codec::MakeTLV(0x0006, f.countryAbrev) +
         codec::MakeTLV(0x0007, f.state) + codec::MakeTLV(0x0008, f.city) + codec::MakeTLV(0x000A, Hex("00 01")) +
         codec::MakeTLV(0x000C, f.nickName) + codec::MakeTLV(0x000D, f.zip) + codec::MakeTLV(0x0021, f.streetAddress);
}

std::string DirectoryInfoRequestPacket(const std::string& userName) {
  return SnacHeader(snac::kDirectoryInfoQuery, 0, 0x0F54000B) + codec::PrefixByteLen(userName);
}

std::string FriendInvitePacket(const std::string& friendAddress, const std::string& message) {
  return SnacHeader(snac::kInviteFriend, 0, 0x00000000) + codec::MakeTLV(0x0011, friendAddress) +
         codec::MakeTLV(0x0015, message);
}

}  // namespace tolvane::admin
