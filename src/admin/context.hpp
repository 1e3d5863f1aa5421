// What account administration, the directory and the searches work with.
#pragma once

#include "admin/admin_state.hpp"
#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "core/service_requests.hpp"
#include "net/connections.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::admin {

struct AdminContext {
  net::Connections& net;
  core::EventSink& events;
  const TolvaneSettings& settings;
  core::ServiceRequests& requests;
  AdminState& admin;
};
AdminContext ContextOf(detail::Instance& inst, detail::Tag<AdminContext>);

}  // namespace tolvane::admin
