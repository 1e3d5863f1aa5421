// What the chat rooms work with.
#pragma once

#include "chat/chat_rooms.hpp"
#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "core/service_requests.hpp"
#include "net/connections.hpp"
#include "signon/signon_state.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::chat {

struct ChatContext {
  net::Connections& net;
  core::EventSink& events;
  core::ServiceRequests& requests;
  ChatRooms& rooms;
  const signon::SignonState& signon;
  const TolvaneSettings& settings;  // the text mode, TLS
};
ChatContext ContextOf(detail::Instance& inst, detail::Tag<ChatContext>);

}  // namespace tolvane::chat
