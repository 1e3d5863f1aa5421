/*
 * Carries out account, directory and search commands in one of two ways. Some build their SNAC and
 * send it on the main connection at once. The others store their data as one string in a request
 * record and ask for a service connection; the Send function for that kind later rebuilds the
 * packet from the record at the connection's index. Because a record holds a single string,
 * commands with several values join them with colons, and the sending side must split them in the
 * same order.
 */
#include "commands/admin.hpp"

#include "codec/snac_ids.hpp"
#include "commands/admin_packets.hpp"
#include "dispatch/service_requests.hpp"
#include "net/connection_table.hpp"
#include "signon/service_setup.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tolvane::commands {

using dispatch::RequestKind;

namespace {

constexpr int kSnacChannel = 2;

// Administration request types, reported back with AdminResult.
enum AdminType : int { kPassword = 1, kEmail = 2, kNameFormat = 3, kConfirm = 4, kRegStatus = 5 };

void SendOnMain(const AdminContext& ctx, const std::string& snac) {
  ctx.net.SendPacket(net::kMainIndex, kSnacChannel, snac);
}

// Callers set the administration request type only after this returns, so a throw from either step
// leaves the earlier type in place.
void RequestAdmin(const AdminContext& ctx, RequestKind kind, const std::string& data) {
  signon::RequestService(ctx.net, codec::family::kAdmin);
  dispatch::RegisterServiceRequest(ctx.net, ctx.requests, kind, data);
}

// Keeps empty pieces, since a piece's position tells which field it is: "a::b" gives "a", "" and
// "b". An empty string gives one empty piece, so the result is never empty.
std::vector<std::string> SplitAll(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = s.find(sep); at != std::string::npos; at = s.find(sep, from)) {
    parts.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(s.substr(from));
  return parts;
}

// The order here must match the member order of DirectoryFields, because SplitFields fills the
// struct by position.
std::string JoinFields(const DirectoryFields& f) {
  std::string joined;
  for (const std::string* field : {&f.firstName, &f.lastName, &f.middleName, &f.maidenName, &f.countryAbrev, &f.state,
                                   &f.city, &f.nickName, &f.zip, &f.streetAddress}) {
    // Compares addresses, not contents, so only the first field goes without a colon in front.
    // Empty fields still get theirs: ten empty fields give nine colons, which split back into ten
    // empty pieces.
    if (field != &f.firstName) joined += ':';
    joined += *field;
  }
  return joined;
}

// The first ten pieces of the data split at every colon, in field order; a
// field that held a colon shifts the ones after it.
DirectoryFields SplitFields(const std::string& data) {
  std::vector<std::string> p = SplitAll(data, ':');
  // Only ever grows the list. Data such as "a:b" is padded from two pieces to ten so that p[9]
  // exists; pieces past the tenth stay in the list but are not used.
  p.resize(std::max<std::size_t>(p.size(), 10));
  return DirectoryFields{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
}

// A request that goes out later, on a connection not there yet, is built
// once now as well: a packet that cannot be built (or would not fit in one
// frame) throws here, to the caller, and nothing is recorded or asked for.
void CheckBuildable(const std::string& snac) {
  if (snac.size() > 0xFFFF) throw std::length_error("the request does not fit in one frame");
}

const std::string& RecordData(const AdminContext& ctx, int index) { return ctx.requests.DataAt(index); }
void SendOnService(const AdminContext& ctx, int index, const std::string& snac) {
  ctx.net.SendPacket(index, kSnacChannel, snac);
}

}  // namespace

// --- requests sent when the service connection at index is ready ----------

void SendPasswordChange(const AdminContext& ctx, int index) {
  const std::string& data = RecordData(ctx, index);
  const std::size_t colon = data.find(':');
  const std::string oldPassword = data.substr(0, colon);
  // The split is at the first colon, so a new password may hold colons itself: "old:x:y" gives
  // "old" and "x:y". Without the npos test, colon + 1 would wrap to 0 and the whole data would be
  // taken as the new password.
  const std::string newPassword = colon == std::string::npos ? std::string() : data.substr(colon + 1);
  SendOnService(ctx, index, PasswordChangePacket(oldPassword, newPassword));
}
void SendEmailChange(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, EmailChangePacket(RecordData(ctx, index)));
}
void SendNameFormatChange(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, UserNameFormatPacket(RecordData(ctx, index)));
}
void SendConfirmation(const AdminContext& ctx, int index) { SendOnService(ctx, index, AccountConfirmationPacket()); }
void SendRegStatus(const AdminContext& ctx, int index) {
  // Parsed as long long, so a negative or large status reaches the word check in RegStatusPacket
  // with its value intact.
  SendOnService(ctx, index, RegStatusPacket(std::stoll(RecordData(ctx, index))));
}
void SendAccountInfoRequest(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, AccountInfoRequestPacket(std::stoi(RecordData(ctx, index))));
}
void SendInterestSearch(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, InterestSearchPacket(RecordData(ctx, index)));
}
// Undoes JoinFields, so the packet is built from the fields as the record's text yields them.
void SendInformationSearch(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, InformationSearchPacket(SplitFields(RecordData(ctx, index))));
}

void UpdatePassword(const AdminContext& ctx, const std::string& oldPassword, const std::string& newPassword) {
  CheckBuildable(PasswordChangePacket(oldPassword, newPassword));
  RequestAdmin(ctx, RequestKind::Password, oldPassword + ":" + newPassword);
  ctx.admin.SetRequestType(kPassword);
}

void UpdateEmail(const AdminContext& ctx, const std::string& newEmail) {
  CheckBuildable(EmailChangePacket(newEmail));
  RequestAdmin(ctx, RequestKind::Email, newEmail);
  ctx.admin.SetRequestType(kEmail);
}

void UpdateUserNameFormat(const AdminContext& ctx, const std::string& newFormattedUserName) {
  CheckBuildable(UserNameFormatPacket(newFormattedUserName));
  RequestAdmin(ctx, RequestKind::UserNameFormat, newFormattedUserName);
  ctx.admin.SetRequestType(kNameFormat);
}

// The status is recorded as decimal text whatever its value; the word range is tested only when
// SendRegStatus builds the packet.
void UpdateRegStatus(const AdminContext& ctx, std::int32_t newStatus) {
  RequestAdmin(ctx, RequestKind::RegStatus, std::to_string(newStatus));
  ctx.admin.SetRequestType(kRegStatus);
}

void ConfirmAccount(const AdminContext& ctx) {
  // The confirmation packet has no body, so the record carries no data.
  RequestAdmin(ctx, RequestKind::Confirm, "");
  ctx.admin.SetRequestType(kConfirm);
}

// Leaves the administration request type as the last update command set it.
void GetAccountInfo(const AdminContext& ctx, int requestType) {
  // SendAccountInfoRequest turns this text back into a number with std::stoi, so it must stay
  // plain decimal.
  RequestAdmin(ctx, RequestKind::AccountInfo, std::to_string(requestType));
}

// Sent at once, with no request record. The packet is built before SendPacket is called, so a
// field too long for its TLV throws with nothing sent.
void SetDirectoryInfo(const AdminContext& ctx, const DirectoryFields& fields) {
  SendOnMain(ctx, SetDirectoryInfoPacket(fields));
}

void SendDirectoryInfoRequest(const AdminContext& ctx, const std::string& userName) {
  // Built before the expectation is noted, so a name too long for its one-byte length throws
  // without leaving the admin state waiting for a reply. The expectation in turn is set before the
  // send, so it is in place when the reply comes.
  const std::string snac = DirectoryInfoRequestPacket(userName);
  ctx.admin.ExpectDirectoryInfo(userName);
  SendOnMain(ctx, snac);
}

void FindByEmail(const AdminContext& ctx, const std::string& emailAddress) {
  ctx.admin.ExpectEmailSearch(emailAddress);
  SendOnMain(ctx, EmailSearchPacket(emailAddress));
}

// A search connection stays open after its reply, so later searches of the
// same kind go straight to it.
void FindByInterest(const AdminContext& ctx, const std::string& interest) {
  CheckBuildable(InterestSearchPacket(interest));
  // A record of this kind supplies the index of the connection to reuse. The interest then goes
  // out straight from the argument, and no further record or service request is made.
  if (const auto index = ctx.requests.FindKind(RequestKind::FindByInterest)) {
    SendOnService(ctx, *index, InterestSearchPacket(interest));
    return;
  }
  dispatch::RegisterServiceRequest(ctx.net, ctx.requests, RequestKind::FindByInterest, interest);
  signon::RequestService(ctx.net, codec::family::kDirectory);
}

void FindByInformation(const AdminContext& ctx, const DirectoryFields& fields) {
  // Joining and splitting first makes this check the packet SendInformationSearch would build from
  // the record. A first name "A:B" comes back as first name "A" and last name "B", which can
  // change the packet's size.
  CheckBuildable(InformationSearchPacket(SplitFields(JoinFields(fields))));
  if (const auto index = ctx.requests.FindKind(RequestKind::FindByInfo)) {
    SendOnService(ctx, *index, InformationSearchPacket(fields));
    return;
  }
  signon::RequestService(ctx.net, codec::family::kDirectory);
  dispatch::RegisterServiceRequest(ctx.net, ctx.requests, RequestKind::FindByInfo, JoinFields(fields));
}

void SendFriendInvite(const AdminContext& ctx, const std::string& friendAddress, const std::string& message) {
  SendOnMain(ctx, FriendInvitePacket(friendAddress, message));
}

}  // namespace tolvane::commands
