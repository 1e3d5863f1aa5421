// Main and service connection set-up after the hand-off.
#pragma once

#include "codec/snac.hpp"
#include "core/service_requests.hpp"
#include "signon/context.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::signon {

// Answers a server's channel-1 greeting on index with the cookie of that
// connection (the main-service cookie on index 1, the pending service
// redirect's cookie elsewhere).
void SendCookieGreeting(const SignonContext& ctx, int index);
// Asks the main service connection for a service family (01,04); with tls
// on, for an SSL endpoint.
void RequestService(net::Connections& net, const TolvaneSettings& settings, std::uint16_t family);
// Sends a service request the caller built (asked, for family) on the main
// connection.  plain, when not empty, is the same request without the SSL
// request: should the server refuse asked (01,01), plain is sent once in
// its place (see OnServiceRefusal).
void SendServiceRequest(net::Connections& net, std::uint16_t family, std::string_view asked, std::string plain = {});
// Asks for a service (RequestService) with what its connection is for
// (core::RegisterServiceRequest), and returns the index the connection
// will get.  While a reconnection holds the main connection, or the new
// session restores what the old one had, the request waits for its turn
// instead (nullopt), to be asked for by the session
// (core::ServiceRequests::Defer; std::length_error when too many wait).
std::optional<int> AskForService(net::Connections& net, const TolvaneSettings& settings,
                                 core::ServiceRequests& requests, std::uint16_t family, core::ServiceRequest request);
// The same, now, whatever waits: for the session's own turns.
int AskForServiceNow(net::Connections& net, const TolvaneSettings& settings, core::ServiceRequests& requests,
                     std::uint16_t family, core::ServiceRequest request);
// A 01,01 on the main connection (error): when it answers a service
// request that asked for SSL (the same request id), that request goes out
// once more without the SSL request and true is returned (the refusal is
// not the host's concern); false for any other.
bool OnServiceRefusal(net::Connections& net, const codec::SnacView& error);

}  // namespace tolvane::signon
