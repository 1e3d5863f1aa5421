// What the stored-list commands and handlers work with.
#pragma once

#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "lists/buddy_store.hpp"
#include "net/connections.hpp"

namespace tolvane::lists {

struct ListContext {
  net::Connections& net;
  core::EventSink& events;
  BuddyStore& store;
};
ListContext ContextOf(detail::Instance& inst, detail::Tag<ListContext>);

}  // namespace tolvane::lists
