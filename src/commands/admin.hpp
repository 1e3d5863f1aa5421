// Account administration, the directory and user searches.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::commands {

struct DirectoryFields {
  std::string firstName, lastName, middleName, maidenName, countryAbrev, state, city, nickName, zip,
      streetAddress;
};

void UpdatePassword(detail::Instance& inst, const std::string& oldPassword, const std::string& newPassword);
void UpdateEmail(detail::Instance& inst, const std::string& newEmail);
void UpdateUserNameFormat(detail::Instance& inst, const std::string& newFormattedUserName);
void UpdateRegStatus(detail::Instance& inst, std::int32_t newStatus);
void ConfirmAccount(detail::Instance& inst);
void GetAccountInfo(detail::Instance& inst, int requestType);
void SetDirectoryInfo(detail::Instance& inst, const DirectoryFields& fields);
void SendDirectoryInfoRequest(detail::Instance& inst, const std::string& userName);
void FindByEmail(detail::Instance& inst, const std::string& emailAddress);
void FindByInterest(detail::Instance& inst, const std::string& interest);
void FindByInformation(detail::Instance& inst, const DirectoryFields& fields);
void SendFriendInvite(detail::Instance& inst, const std::string& friendAddress, const std::string& message);

}  // namespace tolvane::commands
