// A service redirect (01,05) opens the next service connection, when it is
// for a service the engine asked for and has not been given yet: a server
// that sends redirects nobody asked for opens nothing.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "signon/connect_options.hpp"
#include "signon/host_port.hpp"
#include "signon/handlers.hpp"
#include "signon/login_packets.hpp"
#include "signon/setup_packets.hpp"

#include <optional>

namespace tolvane::signon {
namespace {
constexpr std::uint16_t kDefaultServicePort = 5190;
}

void OnServiceRedirect(const SignonContext& ctx, int, const codec::SnacView& snac) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient);
  const HostPort where = ParseHostPort(tlvs.Value(kTlvServerAddress));
  const int port = where.port.value_or(kDefaultServicePort);
  std::optional<std::uint16_t> family;
  if (const auto named = tlvs.Find(kTlvRedirectFamily); named && named->size() == 2)
    family = static_cast<std::uint16_t>(codec::WordToInt(*named));
  if (!ctx.net.TakeServiceAsk(family)) return;
  // With TLS the connection is verified against the certificate name the
  // redirect gives its SSL endpoint; a plain redirect (the server has no SSL
  // listener, or was not asked) is still connected with TLS.
  const ConnectOptions options = ServerConnectOptions(ctx.settings, SslCertificateName(tlvs));
  ctx.signon.ExpectService(where.host, port, tlvs.Value(kTlvCookie));

  // The request that this connection carries was recorded at this index when
  // the service was asked for.
  const int index = ctx.net.NextIndex();
  ctx.net.Connect(index, where.host, static_cast<std::uint16_t>(port), options);
  ctx.signon.ConnectionOpened(index);
}

}  // namespace tolvane::signon
