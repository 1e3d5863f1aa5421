// Account administration, the directory and user searches.
#pragma once

#include "admin/admin_requests.hpp"
#include "admin/context.hpp"

#include <cstdint>
#include <string>

namespace tolvane::admin {

void UpdatePassword(const AdminContext& ctx, const std::string& oldPassword, const std::string& newPassword);
void UpdateEmail(const AdminContext& ctx, const std::string& newEmail);
void UpdateUserNameFormat(const AdminContext& ctx, const std::string& newFormattedUserName);
void UpdateRegStatus(const AdminContext& ctx, std::int32_t newStatus);
void ConfirmAccount(const AdminContext& ctx);
void GetAccountInfo(const AdminContext& ctx, int requestType);
void SetDirectoryInfo(const AdminContext& ctx, const DirectoryFields& fields);
void SendDirectoryInfoRequest(const AdminContext& ctx, const std::string& userName);
void FindByEmail(const AdminContext& ctx, const std::string& emailAddress);
void FindByInterest(const AdminContext& ctx, const std::string& interest);
void FindByInformation(const AdminContext& ctx, const DirectoryFields& fields);
void SendFriendInvite(const AdminContext& ctx, const std::string& friendAddress, const std::string& message);

// The requests sent once the administration or directory-search connection
// at index is ready, from the typed request recorded for it.  A status that
// does not fit a word throws in SendRegStatus, which abandons the frame that
// made the connection ready: nothing is sent.
void SendPasswordChange(const AdminContext& ctx, int index);
void SendEmailChange(const AdminContext& ctx, int index);
void SendNameFormatChange(const AdminContext& ctx, int index);
void SendConfirmation(const AdminContext& ctx, int index);
void SendRegStatus(const AdminContext& ctx, int index);
void SendAccountInfoRequest(const AdminContext& ctx, int index);
void SendInterestSearch(const AdminContext& ctx, int index);
void SendInformationSearch(const AdminContext& ctx, int index);

}  // namespace tolvane::admin
