// The six host-visible properties of an instance.
#pragma once

#include <string>

namespace tolvane::core {

struct Properties {
  bool ghost = false;       // start invisible
  bool hashedPass = false;  // the password is the Base64 MD5 digest of the real one
  bool secureId = false;    // announce the security capability
  bool md5Login = false;    // MD5 challenge sign-on instead of the roasted one
  bool loggedIn = false;    // signed on: from LoggedIn until the main connection is gone or LogOff
  std::string lastMessageCookie;
};

}  // namespace tolvane::core
