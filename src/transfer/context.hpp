// What the file-transfer code works with.
#pragma once

#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "core/properties.hpp"
#include "net/connections.hpp"
#include "rendezvous/proposal_table.hpp"
#include "transfer/file_transfer_state.hpp"

#include <tolvane/settings.hpp>

namespace tolvane::transfer {

struct TransferContext {
  net::Connections& net;
  core::EventSink& events;
  const TolvaneSettings& settings;
  core::Properties& props;
  FileTransferState& transfer;
  rendezvous::ProposalTable& proposals;
};
TransferContext ContextOf(detail::Instance& inst, detail::Tag<TransferContext>);

}  // namespace tolvane::transfer
