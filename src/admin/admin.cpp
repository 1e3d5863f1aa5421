#include "admin/admin.hpp"

#include "codec/snac_ids.hpp"
#include "admin/admin_packets.hpp"
#include "core/rows.hpp"
#include "core/service_requests.hpp"
#include "net/connection_table.hpp"
#include "signon/service_setup.hpp"

#include <stdexcept>
#include <utility>

namespace tolvane::admin {
namespace {

constexpr int kSnacChannel = 2;

// Administration request types, reported back with AdminResult.
enum AdminType : int { kPassword = 1, kEmail = 2, kNameFormat = 3, kConfirm = 4, kRegStatus = 5 };

void SendOnMain(const AdminContext& ctx, const std::string& snac) {
  ctx.net.SendPacket(net::kMainIndex, kSnacChannel, snac);
}

// The request goes out from its ready action once the administration
// connection is up (during a reconnection, once the new session is).
template <auto Ready, typename Request>
void RequestAdmin(const AdminContext& ctx, Request request) {
  signon::AskForService(ctx.net, ctx.settings, ctx.requests, codec::family::kAdmin,
                        {core::Run<Ready>, false, std::move(request)});
}

// A request that goes out later, on a connection not there yet, is built
// once now as well: a packet that cannot be built (or would not fit in one
// frame) throws here, to the caller, and nothing is recorded or asked for.
void CheckBuildable(const std::string& snac) {
  if (snac.size() > 0xFFFF) throw std::length_error("the request does not fit in one frame");
}

// The request recorded for the connection at index; a connection recorded
// for something else has no such request, which ends the frame's handling.
template <typename Request>
const Request& RecordAt(const AdminContext& ctx, int index) {
  const Request* request = ctx.requests.PayloadAt<Request>(index);
  if (request == nullptr) throw std::logic_error("no matching administration request for this connection");
  return *request;
}
void SendOnService(const AdminContext& ctx, int index, const std::string& snac) {
  ctx.net.SendPacket(index, kSnacChannel, snac);
}

}  // namespace

// --- requests sent when the service connection at index is ready ----------

void SendPasswordChange(const AdminContext& ctx, int index) {
  const PasswordChange& r = RecordAt<PasswordChange>(ctx, index);
  SendOnService(ctx, index, BuildPasswordChange(r.oldPassword, r.newPassword));
}
void SendEmailChange(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, BuildEmailChange(RecordAt<EmailChange>(ctx, index).address));
}
void SendNameFormatChange(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, BuildUserNameFormat(RecordAt<NameFormatChange>(ctx, index).format));
}
void SendConfirmation(const AdminContext& ctx, int index) { SendOnService(ctx, index, BuildAccountConfirmation()); }
void SendRegStatus(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, BuildRegStatus(RecordAt<RegStatusChange>(ctx, index).status));
}
void SendAccountInfoRequest(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, BuildAccountInfoRequest(RecordAt<AccountInfoRequest>(ctx, index).type));
}
void SendInterestSearch(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, BuildInterestSearch(RecordAt<InterestSearch>(ctx, index).interest));
}
void SendInformationSearch(const AdminContext& ctx, int index) {
  SendOnService(ctx, index, BuildInformationSearch(RecordAt<InformationSearch>(ctx, index).fields));
}

void UpdatePassword(const AdminContext& ctx, const std::string& oldPassword, const std::string& newPassword) {
  CheckBuildable(BuildPasswordChange(oldPassword, newPassword));
  RequestAdmin<SendPasswordChange>(ctx, PasswordChange{oldPassword, newPassword});
  ctx.admin.SetRequestType(kPassword);
}

void UpdateEmail(const AdminContext& ctx, const std::string& newEmail) {
  CheckBuildable(BuildEmailChange(newEmail));
  RequestAdmin<SendEmailChange>(ctx, EmailChange{newEmail});
  ctx.admin.SetRequestType(kEmail);
}

void UpdateUserNameFormat(const AdminContext& ctx, const std::string& newFormattedUserName) {
  CheckBuildable(BuildUserNameFormat(newFormattedUserName));
  RequestAdmin<SendNameFormatChange>(ctx, NameFormatChange{newFormattedUserName});
  ctx.admin.SetRequestType(kNameFormat);
}

void UpdateRegStatus(const AdminContext& ctx, std::int32_t newStatus) {
  RequestAdmin<SendRegStatus>(ctx, RegStatusChange{newStatus});
  ctx.admin.SetRequestType(kRegStatus);
}

void ConfirmAccount(const AdminContext& ctx) {
  RequestAdmin<SendConfirmation>(ctx, AccountConfirmation{});
  ctx.admin.SetRequestType(kConfirm);
}

// Leaves the administration request type as the last update command set it.
void GetAccountInfo(const AdminContext& ctx, int requestType) {
  RequestAdmin<SendAccountInfoRequest>(ctx, AccountInfoRequest{requestType});
}

void SetDirectoryInfo(const AdminContext& ctx, const DirectoryFields& fields) {
  SendOnMain(ctx, BuildSetDirectoryInfo(fields));
}

void SendDirectoryInfoRequest(const AdminContext& ctx, const std::string& userName) {
  const std::string snac = BuildDirectoryInfoRequest(userName);
  ctx.admin.ExpectDirectoryInfo(userName);
  SendOnMain(ctx, snac);
}

void FindByEmail(const AdminContext& ctx, const std::string& emailAddress) {
  ctx.admin.ExpectEmailSearch(emailAddress);
  SendOnMain(ctx, BuildEmailSearch(emailAddress));
}

// A search connection stays open after its reply, so later searches of the
// same kind go straight to it.
void FindByInterest(const AdminContext& ctx, const std::string& interest) {
  CheckBuildable(BuildInterestSearch(interest));
  if (const auto index = ctx.requests.FindPayload<InterestSearch>()) {
    SendOnService(ctx, *index, BuildInterestSearch(interest));
    return;
  }
  signon::AskForService(ctx.net, ctx.settings, ctx.requests, codec::family::kDirectory,
                        {core::Run<SendInterestSearch>, false, InterestSearch{interest}});
}

void FindByInformation(const AdminContext& ctx, const DirectoryFields& fields) {
  CheckBuildable(BuildInformationSearch(fields));
  if (const auto index = ctx.requests.FindPayload<InformationSearch>()) {
    SendOnService(ctx, *index, BuildInformationSearch(fields));
    return;
  }
  signon::AskForService(ctx.net, ctx.settings, ctx.requests, codec::family::kDirectory,
                        {core::Run<SendInformationSearch>, false, InformationSearch{fields}});
}

void SendFriendInvite(const AdminContext& ctx, const std::string& friendAddress, const std::string& message) {
  SendOnMain(ctx, BuildFriendInvite(friendAddress, message));
}

}  // namespace tolvane::admin
