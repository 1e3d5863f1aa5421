// Main and service connection set-up after the hand-off.
#pragma once

#include <cstdint>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::signon {

// Answers a server's channel-1 greeting on index with the cookie of that
// connection (the main-service cookie on index 1, the pending service
// redirect's cookie elsewhere).
void SendCookieGreeting(detail::Instance& inst, int index);
// Asks the main service connection for a service family (01,04).
void RequestService(detail::Instance& inst, std::uint16_t family);

}  // namespace tolvane::signon
