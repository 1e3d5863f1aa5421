// What the buddy-icon code works with.
#pragma once

#include "core/context.hpp"

#include "core/event_sink.hpp"
#include "core/service_requests.hpp"
#include "icons/icon_state.hpp"
#include "net/connections.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::icons {

struct IconContext {
  net::Connections& net;
  core::EventSink& events;
  const TolvaneSettings& settings;
  core::ServiceRequests& requests;
  IconState& icons;
};
IconContext ContextOf(detail::Instance& inst, detail::Tag<IconContext>);

}  // namespace tolvane::icons
