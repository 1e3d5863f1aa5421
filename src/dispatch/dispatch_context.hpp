// What the dispatcher and the handlers that only report work with.
#pragma once

#include "control/event_sink.hpp"
#include "dispatch/request_table.hpp"
#include "icons/icon_state.hpp"

namespace tolvane::dispatch {

// Handlers that read a SNAC and raise events, nothing else.
struct ReportContext {
  detail::EventSink& events;
};

// Presence reports, which also keep each buddy's icon hash.
struct PresenceContext {
  detail::EventSink& events;
  icons::IconState& icons;
};

// The dispatcher itself: IncomingPacket, SNAC errors, and the request
// record that decides what a ready service connection is for.
struct DispatchContext {
  detail::EventSink& events;
  const RequestTable& requests;
};

}  // namespace tolvane::dispatch
