/*
 * Asks the main connection for services and greets the servers with their cookies. AskForService
 * defers a request or passes it to AskForServiceNow, which registers it and sends it through
 * RequestService and SendServiceRequest. The plain form noted there is what OnServiceRefusal sends
 * after a refusal.
 */
#include "signon/service_setup.hpp"

#include "net/connection_table.hpp"
#include "signon/setup_packets.hpp"

#include <optional>
#include <utility>

namespace tolvane::signon {

void SendCookieGreeting(const SignonContext& ctx, int index) {
  const std::string& cookie =
      index == net::kMainIndex ? ctx.signon.MainCookie() : ctx.signon.PendingServiceCookie();
  ctx.net.SendPacket(index, 1, BuildCookieGreeting(cookie));
}

void RequestService(net::Connections& net, const TolvaneSettings& settings, std::uint16_t family) {
  SendServiceRequest(net, family, BuildServiceRequest(family, settings.tls),
                     settings.tls ? BuildServiceRequest(family, false) : std::string());
}

void SendServiceRequest(net::Connections& net, std::uint16_t family, std::string_view asked, std::string plain) {
  // Sent before it is noted, so a send that throws leaves no note behind.
  net.SendPacket(net::kMainIndex, 2, asked);
  net.NoteServiceAsked(family, std::move(plain));
}

std::optional<int> AskForService(net::Connections& net, const TolvaneSettings& settings,
                                 core::ServiceRequests& requests, std::uint16_t family, core::ServiceRequest request) {
  if (net.IsHeld(net::kMainIndex) || requests.Restoring()) {
    requests.Defer({family, BuildServiceRequest(family, settings.tls), std::move(request)});
    return std::nullopt;
  }
  return AskForServiceNow(net, settings, requests, family, std::move(request));
}

int AskForServiceNow(net::Connections& net, const TolvaneSettings& settings, core::ServiceRequests& requests,
                     std::uint16_t family, core::ServiceRequest request) {
  const int index = core::RegisterServiceRequest(net, requests, std::move(request));
  try {
    RequestService(net, settings, family);
  } catch (...) {
    // Otherwise the request would stay at an index whose connection was never asked for, and the
    // next service connection could be taken for it.
    requests.Erase(index);
    throw;
  }
  return index;
}

bool OnServiceRefusal(net::Connections& net, const codec::SnacView& error) {
  std::optional<std::string> plain = net.TakeRefusedAsk(error.requestId);
  if (!plain) return false;
  // Sent directly, not through SendServiceRequest, so no further fallback is noted for it.
  net.SendPacket(net::kMainIndex, 2, *plain);
  return true;
}

}  // namespace tolvane::signon
