// Main and service connection set-up after the hand-off.
#pragma once

#include "signon/context.hpp"

#include <cstdint>

namespace tolvane::signon {

// Answers a server's channel-1 greeting on index with the cookie of that
// connection (the main-service cookie on index 1, the pending service
// redirect's cookie elsewhere).
void SendCookieGreeting(const SignonContext& ctx, int index);
// Asks the main service connection for a service family (01,04).
void RequestService(net::Connections& net, std::uint16_t family);

}  // namespace tolvane::signon
