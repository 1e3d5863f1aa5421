// Screen-name keys and validity.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::codec {

// Removes every blank (character 32) and lowers the case: the key under which
// screen names, room names, group names and request kinds are compared.
std::string NormalizeName(std::string_view s);
// Removes every NUL byte from s (in place), then: 3 to 16 characters, each a
// letter or a digit.
bool IsValidScreenName(std::string& s);
// Key equality.
bool SameName(std::string_view a, std::string_view b);

}  // namespace tolvane::codec
