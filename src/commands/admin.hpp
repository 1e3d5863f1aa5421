// Account administration, the directory and user searches.
#pragma once

#include "commands/command_contexts.hpp"

#include <cstdint>
#include <string>

namespace tolvane::commands {

struct DirectoryFields {
  std::string firstName, lastName, middleName, maidenName, countryAbrev, state, city, nickName, zip,
      streetAddress;
};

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
// at index is ready, from the data of its request record.
void SendPasswordChange(const AdminContext& ctx, int index);      // "password"
void SendEmailChange(const AdminContext& ctx, int index);         // "email"
void SendNameFormatChange(const AdminContext& ctx, int index);    // "usernameformat"
void SendConfirmation(const AdminContext& ctx, int index);        // "confirm"
// A status that does not fit a word throws here, which abandons the frame
// that made the connection ready: nothing is sent.
void SendRegStatus(const AdminContext& ctx, int index);           // "reg_stat"
void SendAccountInfoRequest(const AdminContext& ctx, int index);  // "reqadmin"
void SendInterestSearch(const AdminContext& ctx, int index);      // "findby_interest"
void SendInformationSearch(const AdminContext& ctx, int index);   // "findby_info"

}  // namespace tolvane::commands
