// What the sign-on code works with: the connections, the events, the
// settings and properties it reads, its own fields, and the request records
// of the service connections it sets up.
#pragma once

#include "control/event_sink.hpp"
#include "control/properties.hpp"
#include "dispatch/request_table.hpp"
#include "net/connections.hpp"
#include "signon/signon_state.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::signon {

struct SignonContext {
  net::Connections& net;
  detail::EventSink& events;
  const TolvaneSettings& settings;
  const detail::Properties& props;
  SignonState& signon;
  const dispatch::RequestTable& requests;
};

}  // namespace tolvane::signon
