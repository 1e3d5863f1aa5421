// Server addresses as authorization replies and redirects write them:
// "host", "host:port", "[v6addr]:port", "[v6addr]" or a bare IPv6 literal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::signon {

struct HostPort {
  std::string host;
  std::optional<std::uint16_t> port;  // absent when the text names none
};

// Splits off the port after the last colon of "host:port" or "[v6]:port".
// A bare IPv6 literal (several colons, no brackets) is a host without port.
// Throws std::invalid_argument when the port is not a decimal number and
// std::out_of_range when it exceeds 65535.
HostPort ParseHostPort(std::string_view text);

}  // namespace tolvane::signon
