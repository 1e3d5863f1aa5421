// Buddy-icon fields: the icon waiting for upload, and the web fetch.
#pragma once

#include <string>

namespace tolvane::icons {

struct IconState {
  std::string pendingIcon;  // bytes to upload once the icon service is up
  std::string iconUser;     // reported with the next fetched icon
  std::string webBuffer;    // bytes collected from the web reply

  void reset() { *this = IconState{}; }
};

}  // namespace tolvane::icons
