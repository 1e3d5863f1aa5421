#include "commands/admin.hpp"

#include "commands/admin_packets.hpp"
#include "control/instance.hpp"
#include "dispatch/handler_table.hpp"
#include "dispatch/registrations.hpp"
#include "dispatch/service_requests.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"
#include "signon/service_setup.hpp"

#include <vector>

namespace tolvane::commands {

using detail::Instance;

namespace {

constexpr int kSnacChannel = 2;
constexpr std::uint16_t kAdminFamily = 0x0007;
constexpr std::uint16_t kDirectorySearchFamily = 0x000F;

// Administration request types, reported back with AdminResult.
enum AdminType : int { kPassword = 1, kEmail = 2, kNameFormat = 3, kConfirm = 4, kRegStatus = 5 };

void SendOnMain(Instance& inst, const std::string& snac) { net::SendPacket(inst, net::kMainIndex, kSnacChannel, snac); }

void RequestAdmin(Instance& inst, const char* kind, const std::string& data) {
  signon::RequestService(inst, kAdminFamily);
  dispatch::RegisterServiceRequest(inst, kind, data);
}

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

std::string JoinFields(const DirectoryFields& f) {
  std::string joined;
  for (const std::string* field : {&f.firstName, &f.lastName, &f.middleName, &f.maidenName, &f.countryAbrev, &f.state,
                                   &f.city, &f.nickName, &f.zip, &f.streetAddress}) {
    if (field != &f.firstName) joined += ':';
    joined += *field;
  }
  return joined;
}

// The first ten pieces of the data split at every colon, in field order; a
// field that held a colon shifts the ones after it.
DirectoryFields SplitFields(const std::string& data) {
  std::vector<std::string> p = SplitAll(data, ':');
  p.resize(std::max<std::size_t>(p.size(), 10));
  return DirectoryFields{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
}

// --- requests sent when the service connection at index is ready ----------

const std::string& RecordData(Instance& inst, int index) { return inst.requests.At(index).data; }
void SendOnService(Instance& inst, int index, const std::string& snac) {
  net::SendPacket(inst, index, kSnacChannel, snac);
}

void SendPasswordChange(Instance& inst, int index) {
  const std::string& data = RecordData(inst, index);
  const std::size_t colon = data.find(':');
  const std::string oldPassword = data.substr(0, colon);
  const std::string newPassword = colon == std::string::npos ? std::string() : data.substr(colon + 1);
  SendOnService(inst, index, PasswordChangePacket(oldPassword, newPassword));
}
void SendEmailChange(Instance& inst, int index) { SendOnService(inst, index, EmailChangePacket(RecordData(inst, index))); }
void SendNameFormatChange(Instance& inst, int index) {
  SendOnService(inst, index, UserNameFormatPacket(RecordData(inst, index)));
}
void SendConfirmation(Instance& inst, int index) { SendOnService(inst, index, AccountConfirmationPacket()); }
// A status that does not fit a word throws here, which abandons the frame
// that made the connection ready: nothing is sent.
void SendRegStatus(Instance& inst, int index) {
  SendOnService(inst, index, RegStatusPacket(std::stoll(RecordData(inst, index))));
}
void SendAccountInfoRequest(Instance& inst, int index) {
  SendOnService(inst, index, AccountInfoRequestPacket(std::stoi(RecordData(inst, index))));
}
void SendInterestSearch(Instance& inst, int index) {
  SendOnService(inst, index, InterestSearchPacket(RecordData(inst, index)));
}
void SendInformationSearch(Instance& inst, int index) {
  SendOnService(inst, index, InformationSearchPacket(SplitFields(RecordData(inst, index))));
}

}  // namespace

void UpdatePassword(Instance& inst, const std::string& oldPassword, const std::string& newPassword) {
  RequestAdmin(inst, "password", oldPassword + ":" + newPassword);
  inst.admin.requestType = kPassword;
}

void UpdateEmail(Instance& inst, const std::string& newEmail) {
  RequestAdmin(inst, "email", newEmail);
  inst.admin.requestType = kEmail;
}

void UpdateUserNameFormat(Instance& inst, const std::string& newFormattedUserName) {
  RequestAdmin(inst, "usernameformat", newFormattedUserName);
  inst.admin.requestType = kNameFormat;
}

void UpdateRegStatus(Instance& inst, std::int32_t newStatus) {
  RequestAdmin(inst, "reg_stat", std::to_string(newStatus));
  inst.admin.requestType = kRegStatus;
}

void ConfirmAccount(Instance& inst) {
  RequestAdmin(inst, "confirm", "");
  inst.admin.requestType = kConfirm;
}

// Leaves the administration request type as the last update command set it.
void GetAccountInfo(Instance& inst, int requestType) { RequestAdmin(inst, "reqadmin", std::to_string(requestType)); }

void SetDirectoryInfo(Instance& inst, const DirectoryFields& fields) { SendOnMain(inst, SetDirectoryInfoPacket(fields)); }

void SendDirectoryInfoRequest(Instance& inst, const std::string& userName) {
  const std::string snac = DirectoryInfoRequestPacket(userName);
  inst.admin.directoryInfoName = userName;
  SendOnMain(inst, snac);
}

void FindByEmail(Instance& inst, const std::string& emailAddress) {
  inst.admin.searchedEmail = emailAddress;
  SendOnMain(inst, EmailSearchPacket(emailAddress));
}

// A search connection stays open after its reply, so later searches of the
// same kind go straight to it.
void FindByInterest(Instance& inst, const std::string& interest) {
  if (const auto index = inst.requests.FindKind("findby_interest")) {
    SendOnService(inst, *index, InterestSearchPacket(interest));
    return;
  }
  dispatch::RegisterServiceRequest(inst, "findby_interest", interest);
  signon::RequestService(inst, kDirectorySearchFamily);
}

void FindByInformation(Instance& inst, const DirectoryFields& fields) {
  if (const auto index = inst.requests.FindKind("findby_info")) {
    SendOnService(inst, *index, InformationSearchPacket(fields));
    return;
  }
  signon::RequestService(inst, kDirectorySearchFamily);
  dispatch::RegisterServiceRequest(inst, "findby_info", JoinFields(fields));
}

void SendFriendInvite(Instance& inst, const std::string& friendAddress, const std::string& message) {
  SendOnMain(inst, FriendInvitePacket(friendAddress, message));
}

void RegisterAdminServiceActions(dispatch::HandlerTable& table) {
  table.AddServiceAction("password", SendPasswordChange);
  table.AddServiceAction("email", SendEmailChange);
  table.AddServiceAction("usernameformat", SendNameFormatChange);
  table.AddServiceAction("confirm", SendConfirmation);
  table.AddServiceAction("reg_stat", SendRegStatus);
  table.AddServiceAction("reqadmin", SendAccountInfoRequest);
  table.AddServiceAction("findby_interest", SendInterestSearch);
  table.AddServiceAction("findby_info", SendInformationSearch);
}

}  // namespace tolvane::commands
