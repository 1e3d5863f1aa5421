// Signing on through the authorization server and signing off.
#pragma once

#include <string>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::signon {

void Login(detail::Instance& inst, const std::string& userName, const std::string& password,
           const std::string& server, int port);
void LogOff(detail::Instance& inst);
// Every frame of the authorization connection (index 0), header included.
void HandleAuthorizationFrame(detail::Instance& inst, const std::string& frame);

}  // namespace tolvane::signon
