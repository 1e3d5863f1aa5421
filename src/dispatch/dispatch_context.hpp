// What the dispatcher and the handlers that only report work with.
#pragma once

#include "control/event_sink.hpp"
#include "dispatch/request_table.hpp"

namespace tolvane::dispatch {

// Handlers that read a SNAC and raise events, nothing else.
struct ReportContext {
  detail::EventSink& events;
};

// The dispatcher itself: IncomingPacket, SNAC errors, and the request
// record that decides what a ready service connection is for.
struct DispatchContext {
  detail::EventSink& events;
  const RequestTable& requests;
};

}  // namespace tolvane::dispatch
