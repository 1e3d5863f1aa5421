// What each group of commands (and the handlers of their replies) works
// with: the connections, the events, and the tables of that feature only.
#pragma once

#include "commands/admin_state.hpp"
#include "commands/buddy_store.hpp"
#include "commands/chat_rooms.hpp"
#include "control/event_sink.hpp"
#include "control/properties.hpp"
#include "dispatch/request_table.hpp"
#include "icons/icon_state.hpp"
#include "net/connections.hpp"
#include "signon/signon_state.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::commands {

// Account administration, the directory and the searches.
struct AdminContext {
  net::Connections& net;
  detail::EventSink& events;
  const TolvaneSettings& settings;
  dispatch::RequestTable& requests;
  AdminState& admin;
};

// The server-stored list.
struct ListContext {
  net::Connections& net;
  detail::EventSink& events;
  BuddyStore& store;
};

// Chat rooms.
struct ChatContext {
  net::Connections& net;
  detail::EventSink& events;
  dispatch::RequestTable& requests;
  ChatRooms& rooms;
  const signon::SignonState& signon;
};

// Messages and the user's own presence.
struct MessagingContext {
  net::Connections& net;
  const detail::Properties& props;
  icons::IconState& icons;
};

}  // namespace tolvane::commands
