// `tolvane serve`: the loopback test server on its own, until SIGINT,
// SIGTERM or the end of standard input.
#pragma once

#include "apps/cli_values.hpp"

#include <string>
#include <vector>

namespace tolvane::app {

struct ServeOptions {
  Endpoint listen{"127.0.0.1", kDefaultPort};
  std::vector<AccountSpec> accounts;  // none: the demo accounts alice and bob
  // How channel-2 rendezvous blocks are relayed: false rewrites a proposal's
  // address TLV 0x0003 to the address the server saw and appends TLV 0x0004
  // (older releases), true passes them on byte for byte (the newest).
  bool relayByteForByte = false;
  // TLS on every listener: PEM certificate and key (both or neither).
  std::string tlsCert;
  std::string tlsKey;
  // The host the sign-on replies and redirects name instead of listen's:
  // a TLS terminator there forwards each listener's port to the same port
  // here.  Empty: listen's host.
  std::string advertisedAddress;
};

// The accounts served when none are given.
std::vector<AccountSpec> DefaultAccounts();

// Returns the exit status (exit_codes.hpp).
int RunServe(const ServeOptions& options);

}  // namespace tolvane::app
