#include "apps/cli_values.hpp"

#include <charconv>

namespace tolvane::app {
namespace {

bool ParsePort(std::string_view text, bool allowZero, std::uint16_t& port) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes no sign or leading blank, and ptr must reach the end, so "+80", "80x" and
  // "70000" all fail. port is written only on success.
  if (text.empty() || ec != std::errc{} || ptr != end || value > 65535) return false;
  if (value == 0 && !allowZero) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

Parsed<Endpoint> ParseEndpoint(std::string_view text, std::uint16_t defaultPort, bool allowPortZero) {
  using Result = Parsed<Endpoint>;
  Endpoint ep;
  ep.port = defaultPort;
  std::string_view portText;
  bool hasPort = false;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return Result::Fail("missing ']' in \"" + std::string(text) + "\"");
    ep.host = std::string(text.substr(1, close - 1));
    const auto rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return Result::Fail("expected ':' after ']' in \"" + std::string(text) + "\"");
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    const auto colon = text.find(':');
    // Exactly one colon separates a port: "host:80" splits, while "::1" has two and stays whole as
    // the host.
    if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
      ep.host = std::string(text.substr(0, colon));
      portText = text.substr(colon + 1);
      hasPort = true;
    } else {
      ep.host = std::string(text);  // no colon, or an IPv6 address
    }
  }
  if (ep.host.empty()) return Result::Fail("no host in \"" + std::string(text) + "\"");
  // hasPort, not the text, decides this check, so "host:" fails on its empty port instead of
  // taking the default.
  if (hasPort && !ParsePort(portText, allowPortZero, ep.port))
    return Result::Fail("bad port \"" + std::string(portText) + "\" (expected " +
                        (allowPortZero ? "0" : "1") + " to 65535)");
  return Result::Ok(std::move(ep));
}

Parsed<std::string> ParseHost(std::string_view text) {
  using Result = Parsed<std::string>;
  const auto parsed = ParseEndpoint(text, kDefaultPort, true);
  if (!parsed) return Result::Fail(parsed.error);
  // A port was given: the text is longer than its host (with brackets).
  const bool bracketed = text.front() == '[';
  if (text.size() != parsed.value->host.size() + (bracketed ? 2 : 0))
    return Result::Fail("\"" + std::string(text) + "\" has a port (expected a host alone)");
  if (parsed.value->host.find_first_of(" \t[]/") != std::string::npos)
    return Result::Fail("\"" + std::string(text) + "\" is no host");
  return Result::Ok(parsed.value->host);
}

// A colon in host brings the brackets: "::1" with 5190 gives "[::1]:5190", which ParseEndpoint
// reads back.
std::string FormatEndpoint(const std::string& host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Parsed<AccountSpec> ParseAccountSpec(std::string_view text) {
  using Result = Parsed<AccountSpec>;
  const auto colon = text.find(':');
  // The text is not quoted here, since without a colon it could be a password.
  if (colon == std::string_view::npos) return Result::Fail("an account is written NAME:PASSWORD");
  AccountSpec spec{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
  if (spec.name.empty()) return Result::Fail("an account needs a name before the ':'");
  if (spec.password.empty())
    return Result::Fail("the account " + spec.name + " needs a password after the ':'");
  return Result::Ok(std::move(spec));
}

}  // namespace tolvane::app
