// What the sign-on code works with: the connections, the events, the
// settings and properties it reads, its own fields, and the request records
// of the service connections it sets up.
#pragma once

#include "core/context.hpp"

#include "core/event_sink.hpp"
#include "core/properties.hpp"
#include "core/service_requests.hpp"
#include "net/connections.hpp"
#include "signon/signon_state.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::signon {

struct SignonContext {
  net::Connections& net;
  core::EventSink& events;
  const TolvaneSettings& settings;
  core::Properties& props;
  SignonState& signon;
  const core::ServiceRequests& requests;
};
SignonContext ContextOf(detail::Instance& inst, detail::Tag<SignonContext>);

}  // namespace tolvane::signon
