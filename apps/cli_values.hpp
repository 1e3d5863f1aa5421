// Values given on the command line: HOST[:PORT] endpoints and NAME:PASSWORD
// accounts.
#pragma once

#include "apps/parse_result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::app {

inline constexpr std::uint16_t kDefaultPort = 5190;

struct Endpoint {
  std::string host;
  std::uint16_t port = kDefaultPort;

  bool operator==(const Endpoint&) const = default;
};

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT; an IPv6 address without brackets
// is taken whole, with the default port.  Port 0 is accepted only when
// allowPortZero is set (a listener asking for a free port).
Parsed<Endpoint> ParseEndpoint(std::string_view text, std::uint16_t defaultPort, bool allowPortZero);

// HOST, [IPV6] or a bare IPv6 address, without a port: an address that
// names several listeners, each with its own port.
Parsed<std::string> ParseHost(std::string_view text);

// "host:port", with brackets around an IPv6 address.
std::string FormatEndpoint(const std::string& host, std::uint16_t port);

struct AccountSpec {
  std::string name;
  std::string password;

  bool operator==(const AccountSpec&) const = default;
};

// NAME:PASSWORD, split at the first colon (the password may hold colons).
// Error messages never repeat the password.
Parsed<AccountSpec> ParseAccountSpec(std::string_view text);

}  // namespace tolvane::app
