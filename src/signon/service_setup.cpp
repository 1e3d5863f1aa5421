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
  net.SendPacket(net::kMainIndex, 2, asked);
  net.NoteServiceAsked(family, std::move(plain));
}

bool OnServiceRefusal(net::Connections& net, const codec::SnacView& error) {
  std::optional<std::string> plain = net.TakeRefusedAsk(error.requestId);
  if (!plain) return false;
  net.SendPacket(net::kMainIndex, 2, *plain);
  return true;
}

}  // namespace tolvane::signon
