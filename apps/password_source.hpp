// Where `tolvane chat` gets the password: a file named on the command line
// (its first line), the environment variable TOLVANE_PASSWORD, or a prompt
// on the terminal that does not echo.  The password is never printed.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace tolvane::app {

inline constexpr const char* kPasswordVariable = "TOLVANE_PASSWORD";

class PasswordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first line of the file, without its line end; throws PasswordError
// when the file cannot be read or the line is empty.
std::string ReadPasswordFile(const std::string& path);

// The file when one is named, else the environment variable when it is set
// and not empty, else a prompt for user when fd 0 is a terminal; throws
// PasswordError when none of them gives a password.
std::string ObtainPassword(const std::optional<std::string>& passwordFile, const std::string& user);

}  // namespace tolvane::app
