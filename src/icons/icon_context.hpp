// What the buddy-icon code works with.
#pragma once

#include "control/event_sink.hpp"
#include "dispatch/request_table.hpp"
#include "icons/icon_state.hpp"
#include "net/connections.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::icons {

struct IconContext {
  net::Connections& net;
  detail::EventSink& events;
  const TolvaneSettings& settings;
  dispatch::RequestTable& requests;
  IconState& icons;
};

}  // namespace tolvane::icons
