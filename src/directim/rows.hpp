// The direct-IM rendezvous kind, and the owner of every direct-IM
// connection (the peer's, our listener, and connections to it not checked
// yet).
#pragma once

#include "core/owners.hpp"
#include "directim/direct_im.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/incoming.hpp"

namespace tolvane::directim {

inline constexpr rendezvous::KindRow kRendezvousKind{rendezvous::kDirectImGuid,
                                                     rendezvous::OnKind<OnDirectImRendezvous>,
                                                     rendezvous::OnRefusal<OnDirectImRefusal>};

inline constexpr core::ConnectionOwner kConnectionOwner{
    .traffic = net::Traffic::Peer,
    .chunk = [](detail::Instance& i, int index, std::string_view chunk) {
      ReceiveDirectIM(detail::ContextOf<DirectImContext>(i), index, chunk);
    },
    .connected = [](detail::Instance& i, int index) { OnPeerConnected(detail::ContextOf<DirectImContext>(i), index); },
    .connectionRequest =
        [](detail::Instance& i, int index, RequestId request) {
          OnPeerConnectionRequest(detail::ContextOf<DirectImContext>(i), index, request);
        },
    .closing = [](detail::Instance& i, int index) { return OnPeerClosed(detail::ContextOf<DirectImContext>(i), index); },
    .closed = [](detail::Instance& i, int index) { OnPeerConnectionClosed(detail::ContextOf<DirectImContext>(i), index); },
    .error =
        [](detail::Instance& i, int index, const std::string& description) {
          OnPeerSocketError(detail::ContextOf<DirectImContext>(i), index, description);
        },
};

}  // namespace tolvane::directim
