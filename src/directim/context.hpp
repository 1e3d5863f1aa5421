// What the direct-IM code works with.
#pragma once

#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "core/properties.hpp"
#include "directim/peer_table.hpp"
#include "net/connections.hpp"
#include "rendezvous/proposal_table.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::directim {

struct DirectImContext {
  net::Connections& net;
  core::EventSink& events;
  const TolvaneSettings& settings;
  core::Properties& props;
  PeerTable& peers;
  rendezvous::ProposalTable& proposals;
};
DirectImContext ContextOf(detail::Instance& inst, detail::Tag<DirectImContext>);

}  // namespace tolvane::directim
