#include "signon/login.hpp"

#include "control/instance.hpp"
#include "control/not_implemented.hpp"

namespace tolvane::signon {

void Login(detail::Instance&, const std::string&, const std::string&, const std::string&, int) {
  detail::NotImplemented("Login");
}
void LogOff(detail::Instance&) { detail::NotImplemented("LogOff"); }
void HandleAuthorizationFrame(detail::Instance&, const std::string&) {}

}  // namespace tolvane::signon
