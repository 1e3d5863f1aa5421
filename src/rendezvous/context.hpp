// What the rendezvous proposals and the incoming rendezvous messages work
// with.
#pragma once

#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "core/properties.hpp"
#include "net/connections.hpp"
#include "rendezvous/proposal_table.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::rendezvous {

struct RendezvousContext {
  net::Connections& net;
  core::EventSink& events;
  const TolvaneSettings& settings;
  core::Properties& props;
  ProposalTable& proposals;
};
RendezvousContext ContextOf(detail::Instance& inst, detail::Tag<RendezvousContext>);

}  // namespace tolvane::rendezvous
