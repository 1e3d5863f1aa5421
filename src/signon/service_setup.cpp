#include "signon/service_setup.hpp"

#include "net/connection_table.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {

void SendCookieGreeting(const SignonContext& ctx, int index) {
  const std::string& cookie =
      index == net::kMainIndex ? ctx.signon.MainCookie() : ctx.signon.PendingServiceCookie();
  ctx.net.SendPacket(index, 1, BuildCookieGreeting(cookie));
}

void RequestService(net::Connections& net, std::uint16_t family) {
  net.SendPacket(net::kMainIndex, 2, BuildServiceRequest(family));
  net.NoteServiceAsked(family);
}

}  // namespace tolvane::signon
