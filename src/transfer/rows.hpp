// The file-transfer rendezvous kind, and the owner of the transfer's
// connections (the listener, connections to it, the transfer connection).
#pragma once

#include "core/owners.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/incoming.hpp"
#include "transfer/file_transfer.hpp"

namespace tolvane::transfer {

inline constexpr rendezvous::KindRow kRendezvousKind{rendezvous::kFileTransferGuid,
                                                     rendezvous::OnKind<OnFileRendezvous>,
                                                     rendezvous::OnRefusal<OnFileRefusal>};

inline constexpr core::ConnectionOwner kConnectionOwner{
    .traffic = net::Traffic::Transfer,
    .chunk = [](detail::Instance& i, int index, std::string_view chunk) {
      ReceiveFileTransfer(detail::ContextOf<TransferContext>(i), index, chunk);
    },
    .connected = [](detail::Instance& i, int index) { OnTransferConnected(detail::ContextOf<TransferContext>(i), index); },
    .connectionRequest =
        [](detail::Instance& i, int index, RequestId request) {
          OnTransferConnectionRequest(detail::ContextOf<TransferContext>(i), index, request);
        },
    .closed = [](detail::Instance& i, int index) { OnTransferClosed(detail::ContextOf<TransferContext>(i), index); },
    .sendProgress =
        [](detail::Instance& i, int index, std::size_t sent, std::size_t remaining) {
          OnSendProgress(detail::ContextOf<TransferContext>(i), index, sent, remaining);
        },
    .error =
        [](detail::Instance& i, int index, const std::string& description) {
          OnTransferSocketError(detail::ContextOf<TransferContext>(i), index, description);
        },
};

}  // namespace tolvane::transfer
