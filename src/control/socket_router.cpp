/*
 * Sorts connection events by who owns the socket index and passes them on through a context built
 * for that one call. The icon index is a constant, while peer and transfer sockets are looked up
 * in their tables; what none of them claims is treated as a service connection. The router keeps
 * no state of its own, so a handler that changes a table also changes where the next event goes.
 */
#include "control/socket_router.hpp"

#include "control/contexts.hpp"
#include "control/instance.hpp"
#include "dispatch/dispatcher.hpp"
#include "icons/icons.hpp"
#include "peer/direct_im.hpp"
#include "peer/file_transfer.hpp"

namespace tolvane::detail {

// The order settles ownership: icon before peer, peer before transfer, and frames for the rest.
net::Traffic SocketRouter::TrafficOf(int index) {
  if (index == kIconSocketIndex) return net::Traffic::Icon;
  if (inst_.peers.IsPeerSocket(index)) return net::Traffic::Peer;
  if (inst_.transfer.IsTransferSocket(index)) return net::Traffic::Transfer;
  return net::Traffic::Frames;
}

void SocketRouter::OnFrame(int index, std::string& frame) { dispatch::DispatchFrameInPlace(inst_, index, frame); }

void SocketRouter::OnChunk(int index, net::Traffic traffic, std::string_view chunk) {
  switch (traffic) {
    case net::Traffic::Peer:
      peer::ReceiveDirectIM(ContextOf<peer::PeerContext>(inst_), index, chunk);
      break;
    case net::Traffic::Transfer:
      peer::ReceiveFileTransfer(ContextOf<peer::PeerContext>(inst_), index, chunk);
      break;
    case net::Traffic::Icon:
      icons::OnIconSocketData(ContextOf<icons::IconContext>(inst_), chunk);
      break;
    // Server frames have their own entry, OnFrame, so a chunk marked this way is ignored.
    case net::Traffic::Frames:
      break;
  }
}

void SocketRouter::OnConnected(int index) {
  if (index == kIconSocketIndex) {
    icons::OnIconSocketConnected(ContextOf<icons::IconContext>(inst_));
  } else if (inst_.peers.IsPeerSocket(index)) {
    peer::OnPeerConnected(ContextOf<peer::PeerContext>(inst_), index);
  } else if (!inst_.transfer.IsTransferSocket(index)) {
    // The transfer connection is reported by the file-transfer events.
    inst_.events->ConnectionEstablished(index);
  } else {
    peer::OnTransferConnected(ContextOf<peer::PeerContext>(inst_), index);
  }
}

void SocketRouter::OnConnectionRequest(int index, RequestId request) {
  if (inst_.peers.IsPeerSocket(index))
    peer::OnPeerConnectionRequest(ContextOf<peer::PeerContext>(inst_), index, request);
  else if (inst_.transfer.IsTransferSocket(index))
    peer::OnTransferConnectionRequest(ContextOf<peer::PeerContext>(inst_), index, request);
  // Any other socket: the request stays unanswered.
}

// The loss of the main service connection ends the login for the host, but
// nothing is torn down: the slots stay until the engine removes them.
void SocketRouter::OnRemoteClose(int index) {
  if (index == kIconSocketIndex) {
    icons::OnIconSocketClosed(ContextOf<icons::IconContext>(inst_));
    return;
  }
  // A true result ends the handling here, without ConnectionClosed; on false the peer socket takes
  // the general path below.
  if (inst_.peers.IsPeerSocket(index) && peer::OnPeerClosed(ContextOf<peer::PeerContext>(inst_), index)) return;
  icons::OnServiceConnectionLost(ContextOf<icons::IconContext>(inst_), index);
  if (index == net::kMainIndex) {
    // Cleared before the event, so a host that reads LoggedIn() in its LoggedOff handler already
    // sees false.
    inst_.props.loggedIn = false;
    const std::string name = inst_.signon.LoginName();
    inst_.events->LoggedOff(name);
  }
  // Asked before ConnectionClosed because the host's handler may change the transfer state, for
  // example by calling LogOff, which resets it.
  const bool transfer = inst_.transfer.IsTransferSocket(index);
  inst_.events->ConnectionClosed(index);
  if (transfer) peer::OnTransferClosed(ContextOf<peer::PeerContext>(inst_), index);
}

// Only the transfer connection's progress is the file's.
void SocketRouter::OnSendProgress(int index, std::size_t sent, std::size_t remaining) {
  if (inst_.transfer.IsTransferSocket(index))
    peer::OnSendProgress(ContextOf<peer::PeerContext>(inst_), index, sent, remaining);
}

void SocketRouter::OnSocketError(int index, int /*number*/, const std::string& description) {
  // The icon fetch, the buddy-art connection and the file transfer handle
  // socket errors; the others' errors are not handled.
  if (index == kIconSocketIndex) {
    icons::OnIconSocketError(ContextOf<icons::IconContext>(inst_), description);
    return;
  }
  // Runs for transfer sockets too; the index is passed along so that the icon code can tell
  // whether the connection concerns it.
  icons::OnServiceConnectionLost(ContextOf<icons::IconContext>(inst_), index);
  if (inst_.transfer.IsTransferSocket(index))
    peer::OnTransferSocketError(ContextOf<peer::PeerContext>(inst_), index, description);
}

void SocketRouter::OnDataDropped(int index, const std::string& data) { inst_.events->DataDropped(index, data); }

void SocketRouter::OnDiagnostic(const Diagnostic& diagnostic) {
  // The hook is optional; without one the diagnostic is dropped.
  if (inst_.settings.diagnostics) inst_.settings.diagnostics(diagnostic);
}

}  // namespace tolvane::detail
