// Buddy-icon fields: the icon waiting for upload, and the user whose icon
// the next fetch reports.
#pragma once

#include <string>

namespace tolvane::icons {

class IconState {
 public:
  // Bytes to upload once the icon service is up.
  void QueueUpload(std::string icon) { pendingIcon_ = std::move(icon); }
  bool HasPendingUpload() const { return !pendingIcon_.empty(); }
  const std::string& PendingUpload() const { return pendingIcon_; }

  // Reported with the next fetched icon (SendIconRequest names it).
  void ExpectIconFrom(std::string userName) { iconUser_ = std::move(userName); }
  const std::string& IconUser() const { return iconUser_; }

  void Reset() noexcept {
    pendingIcon_.clear();
    iconUser_.clear();
  }

 private:
  std::string pendingIcon_;
  std::string iconUser_;
};

}  // namespace tolvane::icons
