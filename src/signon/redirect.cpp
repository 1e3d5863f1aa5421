// A service redirect (01,05) opens the next service connection.
#include "codec/tlv.hpp"
#include "control/instance.hpp"
#include "net/connections.hpp"
#include "signon/host_port.hpp"
#include "signon/setup_handlers.hpp"

namespace tolvane::signon {
namespace {
constexpr std::uint16_t kDefaultServicePort = 5190;
}

void OnServiceRedirect(detail::Instance& inst, int, const codec::SnacView& snac) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient);
  const HostPort where = SplitHostPort(tlvs.Value(0x0005));
  SignonState& st = inst.signon;
  st.pendingServiceHost = where.host;
  st.pendingServicePort = where.port.value_or(kDefaultServicePort);
  st.pendingServiceCookie = tlvs.Value(0x0006);

  // The request that this connection carries was recorded at this index when
  // the service was asked for.
  const int index = net::NextConnectionIndex(inst);
  Socket& socket = net::CreateConnection(inst, index);
  st.rateRequested.reset(static_cast<std::size_t>(index));
  socket.Connect(st.pendingServiceHost, static_cast<std::uint16_t>(st.pendingServicePort));
}

}  // namespace tolvane::signon
