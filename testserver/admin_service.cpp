// The administration service (family 0x0007), reached through a 01,04
// redirect: account information (07,02 -> 07,03), account changes (07,04 ->
// 07,05: formatted screen name, e-mail address, registration status,
// password) and account confirmation (07,06 -> 07,07).  A request the
// service cannot read, or one it does not offer, gets a 07,01 error.
//
// Replies 07,03 and 07,05 share one layout: a permissions word, a TLV count
// word, the TLVs.  A change that succeeds echoes the changed TLV with its
// new value (a new password is never sent back: its TLV comes back empty).
// A change that fails echoes the TLV empty and adds TLV 0x0008 with the
// error code; except for password errors the failure also carries TLV
// 0x0004, the web page that explains the error.
#include "testserver/connection.hpp"
#include "testserver/registry.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include "codec/bytes.hpp"
#include "codec/names.hpp"
#include "codec/tlv.hpp"

#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::testserver {
namespace {

constexpr std::uint16_t kAdminFamily = codec::family::kAdmin;
constexpr std::uint16_t kLastSubtype = 0x0009;

constexpr std::uint16_t kFormattedNameTlv = 0x0001;
constexpr std::uint16_t kNewPasswordTlv = 0x0002;
constexpr std::uint16_t kErrorUrlTlv = 0x0004;
constexpr std::uint16_t kErrorCodeTlv = 0x0008;
constexpr std::uint16_t kEmailTlv = 0x0011;
constexpr std::uint16_t kOldPasswordTlv = 0x0012;
constexpr std::uint16_t kRegStatusTlv = 0x0013;

// The permissions word ahead of every 07,03 and 07,05.
constexpr std::uint16_t kPermissions = 0x0003;

// SNAC error codes of 07,01.
constexpr std::uint16_t kNotSupported = 0x0008;
constexpr std::uint16_t kRequestDenied = 0x000D;
constexpr std::uint16_t kBadFormat = 0x000E;

// Error codes of 07,05 (TLV 0x0008).
constexpr std::uint16_t kNameDiffers = 0x0001;   // format does not give the same name
constexpr std::uint16_t kNameTooLong = 0x000B;   // format longer than a user info block holds
constexpr std::uint16_t kBadPassword = 0x0002;   // wrong old password, unusable new one
constexpr std::uint16_t kBadEmail = 0x0023;      // not an e-mail address

constexpr std::string_view kErrorPage =
    "http://www.aim.aol.com/redirects/inclient/AIM_UAC.adp?LANG=en&errorCode=";

// New accounts allow full disclosure, like the accounts of real servers.
constexpr std::uint16_t kDefaultRegStatus = 0x0003;
constexpr std::string_view kRegStatusKey = "admin.registration-status";

constexpr std::size_t kLongestEmail = 128;
// A user info block writes the screen name after one length byte.
constexpr std::size_t kLongestFormat = 255;

using Tlvs = std::vector<std::pair<std::uint16_t, std::string>>;

std::string AdminBody(const Tlvs& tlvs) {
  std::string body = codec::IntToWord(kPermissions);
  body += codec::IntToWord(static_cast<long long>(tlvs.size()));
  for (const auto& [type, value] : tlvs) body += codec::MakeTLV(type, value);
  return body;
}

AccountRecord* AccountOf(SnacContext& c) {
  return c.world.FindAccount(c.connection.AccountKey());
}

std::uint16_t RegStatus(const AccountRecord& account) {
  auto it = account.data.find(std::string(kRegStatusKey));
  if (it == account.data.end() || it->second.size() != 2) return kDefaultRegStatus;
  return static_cast<std::uint16_t>(codec::WordToInt(it->second));
}

// One "@" with something on both sides, a dot in the domain, nothing blank
// or unprintable.
bool IsEmailAddress(std::string_view s) {
  if (s.empty() || s.size() > kLongestEmail) return false;
  for (char ch : s) {
    auto u = static_cast<unsigned char>(ch);
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  auto at = s.find('@');
  if (at == 0 || at == std::string_view::npos || s.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view domain = s.substr(at + 1);
  auto dot = domain.find('.');
  return dot != std::string_view::npos && dot != 0 && dot + 1 < domain.size();
}

void ReplyChangeError(SnacContext& c, std::uint16_t type, std::uint16_t code) {
  Tlvs tlvs{{type, ""}};
  if (type != kNewPasswordTlv) {
    tlvs.emplace_back(kErrorUrlTlv, std::string(kErrorPage) + std::to_string(code));
  }
  tlvs.emplace_back(kErrorCodeTlv, codec::IntToWord(code));
  c.Reply(snac::kAccountChangeReply, AdminBody(tlvs));
}

// The connection's account and the TLVs of its request; false, with the
// error sent, when there is no such account or the TLVs cannot be read.
bool ReadAccountRequest(SnacContext& c, AccountRecord*& account, codec::TlvChain& request) {
  account = AccountOf(c);
  if (account == nullptr) {
    c.ReplyError(kRequestDenied);
    return false;
  }
  try {
    request = codec::TlvChain::Read(c.snac.body, codec::TlvRule::kStrict);
  } catch (const std::out_of_range&) {
    c.ReplyError(kBadFormat);
    return false;
  }
  return true;
}

void HandleInfoRequest(SnacContext& c) {
  AccountRecord* account = nullptr;
  codec::TlvChain request;
  if (!ReadAccountRequest(c, account, request)) return;
  Tlvs answer;
  for (const auto& tlv : request.Items()) {
    switch (tlv.type) {
      case kFormattedNameTlv: answer.emplace_back(tlv.type, account->account.name); break;
      case kEmailTlv: answer.emplace_back(tlv.type, account->account.email); break;
      case kRegStatusTlv: answer.emplace_back(tlv.type, codec::IntToWord(RegStatus(*account))); break;
      default: break;
    }
  }
  if (answer.empty()) return c.ReplyError(kBadFormat);
  c.Reply(snac::kAccountInfoReply, AdminBody(answer));
}

void ChangeFormat(SnacContext& c, AccountRecord& account, std::string_view format) {
  if (!codec::SameName(format, account.key)) {
    return ReplyChangeError(c, kFormattedNameTlv, kNameDiffers);
  }
  // Blanks cost nothing in the comparison; a name no user info block can
  // carry would leave the user unannounceable (even his sign-off).
  if (format.size() > kLongestFormat) return ReplyChangeError(c, kFormattedNameTlv, kNameTooLong);
  account.account.name = std::string(format);
  c.Reply(snac::kAccountChangeReply, AdminBody({{kFormattedNameTlv, account.account.name}}));
  // The user's own BOS connection hears of the new format at once, as it
  // does from real servers; the others see it in the next user info block.
  if (Session* session = c.world.FindSession(account.key)) {
    c.world.SendToUser(account.key, snac::kOwnInfo, c.world.OwnInfoBlock(*session), 0);
  }
}

void ChangeEmail(SnacContext& c, AccountRecord& account, std::string_view email) {
  if (!IsEmailAddress(email)) return ReplyChangeError(c, kEmailTlv, kBadEmail);
  account.account.email = std::string(email);
  c.Reply(snac::kAccountChangeReply, AdminBody({{kEmailTlv, account.account.email}}));
}

void ChangeRegStatus(SnacContext& c, AccountRecord& account, std::string_view status) {
  if (status.size() != 2) return c.ReplyError(kBadFormat);
  account.data[std::string(kRegStatusKey)] = std::string(status);
  c.Reply(snac::kAccountChangeReply, AdminBody({{kRegStatusTlv, std::string(status)}}));
}

void ChangePassword(SnacContext& c, AccountRecord& account, std::string_view newPassword,
                    const codec::TlvChain& request) {
  auto oldPassword = request.Find(kOldPasswordTlv);
  if (!oldPassword) return c.ReplyError(kBadFormat);
  if (*oldPassword != account.account.password || newPassword.empty()) {
    return ReplyChangeError(c, kNewPasswordTlv, kBadPassword);
  }
  // Sessions already signed on keep going; the next sign-on needs it.
  account.account.password = std::string(newPassword);
  c.Reply(snac::kAccountChangeReply, AdminBody({{kNewPasswordTlv, ""}}));
}

void HandleChangeRequest(SnacContext& c) {
  AccountRecord* account = nullptr;
  codec::TlvChain request;
  if (!ReadAccountRequest(c, account, request)) return;
  // One change per request: the first TLV that names one.
  for (const auto& tlv : request.Items()) {
    switch (tlv.type) {
      case kFormattedNameTlv: return ChangeFormat(c, *account, tlv.value);
      case kEmailTlv: return ChangeEmail(c, *account, tlv.value);
      case kRegStatusTlv: return ChangeRegStatus(c, *account, tlv.value);
      case kNewPasswordTlv: return ChangePassword(c, *account, tlv.value, request);
      default: break;
    }
  }
  c.ReplyError(kBadFormat);
}

void HandleConfirmRequest(SnacContext& c) {
  AccountRecord* account = AccountOf(c);
  if (account == nullptr) return c.ReplyError(kRequestDenied);
  account->confirmed = true;
  // Status word 0 (confirmation under way), then a zero double word.
  std::string body = codec::IntToWord(0x0000) + codec::NumToDWord(0);
  c.Reply(snac::kConfirmReply, body);
}

void Refuse(SnacContext& c) { c.ReplyError(kNotSupported); }

}  // namespace

void RegisterAdminService(Registry& registry) {
  ServiceFamily admin;
  admin.family = kAdminFamily;
  admin.families = {codec::family::kGeneric, kAdminFamily};
  admin.On(snac::kAccountInfoRequest, HandleInfoRequest)
      .On(snac::kAccountChangeRequest, HandleChangeRequest)
      .On(snac::kConfirmRequest, HandleConfirmRequest);
  // The rest of the family (the replies, account deletion) is refused.
  for (std::uint16_t subtype = 0x0001; subtype <= kLastSubtype; ++subtype) {
    const codec::SnacId id{kAdminFamily, subtype};
    if (admin.Find(id) == nullptr) admin.On(id, Refuse);
  }
  registry.AddService(std::move(admin));
}

}  // namespace tolvane::testserver
