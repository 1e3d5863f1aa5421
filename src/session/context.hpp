// What the session feature works with: the connections, the events, the
// settings and properties, its own state, the sign-on's (the credentials),
// and the instance itself, to make the contexts of the features whose
// commands it sends again (messaging, lists, chat) and to sign on again
// through the engine.
#pragma once

#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "core/properties.hpp"
#include "core/service_requests.hpp"
#include "net/connections.hpp"
#include "session/session_state.hpp"
#include "signon/signon_state.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::session {

struct SessionContext {
  net::Connections& net;
  core::EventSink& events;
  const TolvaneSettings& settings;
  core::Properties& props;
  SessionState& session;
  const signon::SignonState& signon;
  // What waits for the new session besides the main connection's SNACs.
  core::ServiceRequests& requests;
  detail::Instance& inst;
  // The engine's sign-on with the credentials the sign-on kept: the server
  // connections of the lost session go, the tables of a session are
  // emptied, and index 0 connects again.
  void (*signOnAgain)(detail::Instance& inst);
};
SessionContext ContextOf(detail::Instance& inst, detail::Tag<SessionContext>);

}  // namespace tolvane::session
