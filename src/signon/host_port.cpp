#include "signon/host_port.hpp"

#include <algorithm>
#include <stdexcept>

namespace tolvane::signon {
namespace {

std::uint16_t ParsePort(std::string_view digits) {
  // The empty test makes "host:" throw, as all_of alone would accept no digits.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw std::invalid_argument("port is not a decimal number");
  unsigned long value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Tested after each digit, so value never passes 655359 and a long digit string cannot
    // overflow it.
    if (value > 65535) throw std::out_of_range("port beyond 65535");
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

HostPort ParseHostPort(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos) {
      HostPort out{std::string(text.substr(1, close - 1)), std::nullopt};
      const std::string_view after = text.substr(close + 1);
      if (after.empty()) return out;
      if (after.front() == ':') {
        out.port = ParsePort(after.substr(1));
        return out;
      }
    }
    return {std::string(text), std::nullopt};
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    return {std::string(text), std::nullopt};
  return {std::string(text.substr(0, colon)), ParsePort(text.substr(colon + 1))};
}

}  // namespace tolvane::signon
