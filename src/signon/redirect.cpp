// A service redirect (01,05) opens the next service connection.
#include "codec/tlv.hpp"
#include "signon/host_port.hpp"
#include "signon/setup_handlers.hpp"

namespace tolvane::signon {
namespace {
constexpr std::uint16_t kDefaultServicePort = 5190;
}

void OnServiceRedirect(const SignonContext& ctx, int, const codec::SnacView& snac) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient);
  const HostPort where = SplitHostPort(tlvs.Value(0x0005));
  const int port = where.port.value_or(kDefaultServicePort);
  ctx.signon.ExpectService(where.host, port, tlvs.Value(0x0006));

  // The request that this connection carries was recorded at this index when
  // the service was asked for.
  const int index = ctx.net.NextIndex();
  ctx.net.Connect(index, where.host, static_cast<std::uint16_t>(port));
  ctx.signon.ConnectionOpened(index);
}

}  // namespace tolvane::signon
