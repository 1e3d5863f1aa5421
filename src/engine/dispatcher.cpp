#include "engine/dispatcher.hpp"

#include "codec/flap.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "core/context.hpp"
#include "engine/handler_map.hpp"
#include "engine/instance.hpp"
#include "session/context.hpp"
#include "session/session.hpp"
#include "signon/login.hpp"
#include "signon/service_setup.hpp"

#include <optional>

namespace tolvane::detail {

void DispatchFrame(detail::Instance& inst, int index, std::string& frame) {
  if (frame.size() < 10) return;
  inst.events->IncomingPacket(index, frame);
  if (frame.size() < codec::kFlapHeaderSize) return;  // the host may have shortened it

  const codec::FlapView flap = codec::ParseFlap(frame);
  const core::ConnectionClass cls = core::ClassOf(index);
  if (cls == core::ConnectionClass::Authorization) {
    signon::OnAuthorizationFrame(ContextOf<signon::SignonContext>(inst), frame);
    if (const std::optional<int> refused = inst.signon.TakeRefusal())
      session::OnLoginRefused(ContextOf<session::SessionContext>(inst), *refused);
    return;
  }
  if (flap.channel == 1) {
    const signon::SignonContext signon = ContextOf<signon::SignonContext>(inst);
    if (signon.signon.TakeGreeting(index)) signon::SendCookieGreeting(signon, index);
    return;
  }
  if (flap.channel == 4) {
    if (cls == core::ConnectionClass::Main) session::OnSignOffFrame(ContextOf<session::SessionContext>(inst), flap.data);
    return;
  }
  if (flap.channel != 2) return;  // keep-alives and the like carry no SNAC

  const std::string_view data = flap.data;
  if (data.size() < codec::kSnacHeaderSize) return;
  const codec::SnacView snac = codec::ParseSnac(data);
  // A service request that asked for SSL and is refused goes out once more
  // without: neither the host nor the feature that asked hears of it.
  if (cls == core::ConnectionClass::Main && snac.Id() == codec::snac::kGenericError && signon::OnServiceRefusal(inst.net, snac))
    return;
  if (snac.subtype == 0x0001 && snac.family != 0x0000 && snac.body.size() >= 2)
    ReportSnacError(inst.events, index, snac);

  if (const SnacHandler handler = FindHandler(cls, snac.Id())) handler(inst, index, snac);
}

}  // namespace tolvane::detail
