/*
 * Carries one frame from the host's event to its handler. The event can change both index and
 * frame, so the class and the parsed views are taken only after it returns. Index 0 goes whole to
 * sign-on; other frames are unwrapped from FLAP to SNAC, and the handler found for class and
 * command runs last.
 */
#include "dispatch/dispatcher.hpp"

#include "codec/flap.hpp"
#include "codec/snac.hpp"
#include "control/contexts.hpp"
#include "dispatch/dispatch_context.hpp"
#include "dispatch/handler_map.hpp"
#include "signon/login.hpp"
#include "signon/service_setup.hpp"

namespace tolvane::dispatch {

void DispatchFrame(detail::Instance& inst, int index, std::string frame) { DispatchFrameInPlace(inst, index, frame); }

void DispatchFrameInPlace(detail::Instance& inst, int index, std::string& frame) {
  if (frame.size() < 10) return;
  const DispatchContext ctx = detail::ContextOf(inst, detail::Tag<DispatchContext>{});
  ctx.events->IncomingPacket(index, frame);
  if (frame.size() < codec::kFlapHeaderSize) return;  // the host may have shortened it

  const codec::FlapView flap = codec::ParseFlap(frame);
  const ConnectionClass cls = ClassOf(index);
  if (cls == ConnectionClass::Authorization) {
    signon::HandleAuthorizationFrame(detail::ContextOf(inst, detail::Tag<signon::SignonContext>{}), frame);
    return;
  }
  // There is no return after the greeting step, so the frame's data still meets the SNAC length
  // check below.
  if (flap.channel == 1) {
    const signon::SignonContext signon = detail::ContextOf(inst, detail::Tag<signon::SignonContext>{});
    if (signon.signon.TakeGreeting(index)) signon::SendCookieGreeting(signon, index);
  }

  const std::string_view data = flap.data;
  if (data.size() < codec::kSnacHeaderSize) return;
  const codec::SnacView snac = codec::ParseSnac(data);
  // The error code is a big-endian word, so body[1] is its low byte: 00 04 reports 4. A handler
  // registered for the same command still runs afterwards.
  if (snac.subtype == 0x0001 && snac.family != 0x0000 && snac.body.size() >= 2)
    ReportSnacError(ctx.events, static_cast<unsigned char>(snac.body[1]));

  if (const SnacHandler handler = FindHandler(cls, snac.Id())) handler(inst, index, snac);
}

}  // namespace tolvane::dispatch
