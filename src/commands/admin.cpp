#include "commands/admin.hpp"

#include "control/not_implemented.hpp"
#include "dispatch/registrations.hpp"

namespace tolvane::commands {
using detail::Instance;
using detail::NotImplemented;
void UpdatePassword(Instance&, const std::string&, const std::string&) { NotImplemented("UpdatePassword"); }
void UpdateEmail(Instance&, const std::string&) { NotImplemented("UpdateEmail"); }
void UpdateUserNameFormat(Instance&, const std::string&) { NotImplemented("UpdateUserNameFormat"); }
void UpdateRegStatus(Instance&, std::int32_t) { NotImplemented("UpdateRegStatus"); }
void ConfirmAccount(Instance&) { NotImplemented("ConfirmAccount"); }
void GetAccountInfo(Instance&, int) { NotImplemented("GetAccountInfo"); }
void SetDirectoryInfo(Instance&, const DirectoryFields&) { NotImplemented("SetDirectoryInfo"); }
void SendDirectoryInfoRequest(Instance&, const std::string&) { NotImplemented("SendDirectoryInfoRequest"); }
void FindByEmail(Instance&, const std::string&) { NotImplemented("FindByEmail"); }
void FindByInterest(Instance&, const std::string&) { NotImplemented("FindByInterest"); }
void FindByInformation(Instance&, const DirectoryFields&) { NotImplemented("FindByInformation"); }
void SendFriendInvite(Instance&, const std::string&, const std::string&) { NotImplemented("SendFriendInvite"); }
void RegisterAdminServiceActions(dispatch::HandlerTable&) {}
}  // namespace tolvane::commands
