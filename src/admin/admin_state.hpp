// What the administration and search commands leave for their replies.
#pragma once

#include <string>

namespace tolvane::admin {

class AdminState {
 public:
  // 1 password, 2 e-mail, 3 format, 4 confirm, 5 status: reported back with
  // AdminResult.  GetAccountInfo leaves it as the last update set it.
  int RequestType() const { return requestType_; }
  void SetRequestType(int type) { requestType_ = type; }

  // FindByEmail, until the reply.
  const std::string& SearchedEmail() const { return searchedEmail_; }
  void ExpectEmailSearch(std::string email) { searchedEmail_ = std::move(email); }
  void EmailSearchAnswered() { searchedEmail_.clear(); }

  // The name of the last SendDirectoryInfoRequest.
  const std::string& DirectoryInfoName() const { return directoryInfoName_; }
  void ExpectDirectoryInfo(std::string name) { directoryInfoName_ = std::move(name); }

  void Reset() noexcept {
    requestType_ = 0;
    searchedEmail_.clear();
    directoryInfoName_.clear();
  }

 private:
  int requestType_ = 0;
  std::string searchedEmail_;
  std::string directoryInfoName_;
};

}  // namespace tolvane::admin
