// The requests the administration and directory-search commands record for
// their service connection (core/service_requests.hpp), one type each: the
// connection's ready action sends it, and the replies read which one it was.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::admin {

struct DirectoryFields {
  std::string firstName, lastName, middleName, maidenName, countryAbrev, state, city, nickName, zip,
      streetAddress;
};

struct PasswordChange {
  std::string oldPassword;
  std::string newPassword;
};
struct EmailChange {
  std::string address;
};
struct NameFormatChange {
  std::string format;
};
struct RegStatusChange {
  std::int32_t status = 0;
};
struct AccountConfirmation {};
struct AccountInfoRequest {
  int type = 0;
};
struct InterestSearch {
  std::string interest;
};
struct InformationSearch {
  DirectoryFields fields;
};

}  // namespace tolvane::admin
