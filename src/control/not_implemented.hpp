// Methods whose feature has not landed yet fail loudly instead of doing
// nothing.
#pragma once

#include <stdexcept>
#include <string>

namespace tolvane::detail {

[[noreturn]] inline void NotImplemented(const std::string& method) {
  throw std::logic_error(method + " is not implemented yet");
}

}  // namespace tolvane::detail
