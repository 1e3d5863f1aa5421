// What the rendezvous, direct-IM and file-transfer code works with.
#pragma once

#include "control/event_sink.hpp"
#include "control/properties.hpp"
#include "net/connections.hpp"
#include "peer/file_transfer_state.hpp"
#include "peer/peer_table.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::peer {

struct PeerContext {
  net::Connections& net;
  detail::EventSink& events;
  const TolvaneSettings& settings;
  detail::Properties& props;
  PeerTable& peers;
  FileTransferState& transfer;
};

}  // namespace tolvane::peer
