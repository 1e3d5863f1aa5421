// How the engine connects to the service: every server connection's
// options (TLS and what its certificate must name, the proxy, the
// time-out and keep-alive) come from the settings, here.  Peer connections
// (direct IM, file transfer) connect without options: direct and plain.
#pragma once

#include <tolvane/settings.hpp>
#include <tolvane/sockets.hpp>

#include <string_view>

namespace tolvane::signon {

// The options of a connection to an OSCAR server (authorization, main,
// service, buddy art).  certificateName: the name a sign-on reply or
// redirect gave its SSL endpoint (TLV 0x008D); the certificate must carry
// tlsServerName when that is set, else certificateName when given, else
// the host connected to.  Throws std::invalid_argument when the proxy
// setting is no proxy URL (the message never repeats its credentials).
ConnectOptions ServerConnectOptions(const TolvaneSettings& settings, std::string_view certificateName = {});

// The options of the icon web fetch: the same proxy, trust anchors and
// time-out, TLS when tls (an https:// host), the certificate checked
// against the host connected to, no keep-alive.
ConnectOptions WebConnectOptions(const TolvaneSettings& settings, bool tls);

}  // namespace tolvane::signon
