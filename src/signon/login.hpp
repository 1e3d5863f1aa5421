// Signing on through the authorization server.
#pragma once

#include "signon/context.hpp"

#include <tolvane/settings.hpp>

#include <string>

namespace tolvane::signon {

// Throws before anything changes: std::out_of_range for a port outside
// 0..65535 or a multiConnection outside 0..255, std::invalid_argument for a
// proxy setting that is no proxy URL.
void CheckLogin(const TolvaneSettings& settings, int port);
// Stores the name and password and connects index 0 to the authorization
// server; the server's replies drive the rest.
void Login(const SignonContext& ctx, const std::string& userName, const std::string& password,
           const std::string& server, int port);
// A server connection at index could not be made or failed (number and
// description as the socket reported them): during sign-on LoginError (the
// connect-failure number, or kLoginErrorConnectionFailed), then Error with
// the description, for any server connection.
void OnServerConnectionError(const SignonContext& ctx, int index, int number, const std::string& description);
// Every frame of the authorization connection (index 0), header included.
void OnAuthorizationFrame(const SignonContext& ctx, const std::string& frame);

}  // namespace tolvane::signon
