// Fields the administration and search commands leave for their replies.
#pragma once

#include <string>

namespace tolvane::commands {

struct AdminState {
  int requestType = 0;            // 1 password, 2 e-mail, 3 format, 4 confirm, 5 status
  std::string searchedEmail;      // FindByEmail, until the reply
  std::string directoryInfoName;  // SendDirectoryInfoRequest

  void reset() { *this = AdminState{}; }
};

}  // namespace tolvane::commands
