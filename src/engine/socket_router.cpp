#include "engine/socket_router.hpp"

#include "core/owners.hpp"
#include "engine/dispatcher.hpp"
#include "engine/instance.hpp"
#include "icons/icons.hpp"
#include "icons/rows.hpp"
#include "session/context.hpp"
#include "session/session.hpp"
#include "signon/login.hpp"

namespace tolvane::detail {

// The owner recorded with the connection's slot; the icon web socket's is
// the icon fetch.  Null: a server connection.
const core::ConnectionOwner* SocketRouter::OwnerOf(int index) const {
  if (index == kIconSocketIndex) return &icons::kWebFetchOwner;
  return static_cast<const core::ConnectionOwner*>(inst_.net.OwnerOf(index));
}

net::Traffic SocketRouter::TrafficOf(int index) {
  const core::ConnectionOwner* owner = OwnerOf(index);
  return owner ? owner->traffic : net::Traffic::Frames;
}

void SocketRouter::OnFrame(int index, std::string& frame) { DispatchFrame(inst_, index, frame); }

void SocketRouter::OnChunk(int index, net::Traffic, std::string_view chunk) {
  const core::ConnectionOwner* owner = OwnerOf(index);
  if (owner && owner->chunk) owner->chunk(inst_, index, chunk);
}

void SocketRouter::OnConnected(int index) {
  const core::ConnectionOwner* owner = OwnerOf(index);
  if (owner && owner->connected)
    owner->connected(inst_, index);
  else
    inst_.events->ConnectionEstablished(index);
}

void SocketRouter::OnConnectionRequest(int index, RequestId request) {
  // A socket without an owner that takes requests: the request stays
  // unanswered.
  const core::ConnectionOwner* owner = OwnerOf(index);
  if (owner && owner->connectionRequest) owner->connectionRequest(inst_, index, request);
}

// The loss of the main service connection ends the login for the host, but
// nothing is torn down: the slots stay until the engine removes them.  With
// reconnect on, a new sign-on follows (session/session.hpp).
void SocketRouter::OnRemoteClose(int index) {
  if (const core::ConnectionOwner* owner = OwnerOf(index)) {
    if (owner->closing && owner->closing(inst_, index)) return;
    inst_.events->ConnectionClosed(index);
    if (owner->closed) owner->closed(inst_, index);
    return;
  }
  icons::OnServiceConnectionLost(ContextOf<icons::IconContext>(inst_), index);
  if (index == net::kMainIndex) {
    LoseMain("the server closed the connection");
    return;
  }
  inst_.events->ConnectionClosed(index);
  if (index == net::kAuthorizationIndex)
    session::OnSignOnFailed(ContextOf<session::SessionContext>(inst_),
                            "the authorization server closed the connection");
}

void SocketRouter::LoseMain(const std::string& reason) {
  inst_.props.loggedIn = false;
  const std::string name = inst_.signon.LoginName();
  inst_.events->LoggedOff(name);
  inst_.events->ConnectionClosed(net::kMainIndex);
  session::OnMainLost(ContextOf<session::SessionContext>(inst_), reason);
}

void SocketRouter::OnSendProgress(int index, std::size_t sent, std::size_t remaining) {
  const core::ConnectionOwner* owner = OwnerOf(index);
  if (owner && owner->sendProgress) owner->sendProgress(inst_, index, sent, remaining);
}

// The owners that handle their socket errors do; a server connection's error
// is the buddy-art service's loss when it is that connection, a failed
// sign-on while one runs, and an Error in any case.  The main connection
// failing after LoggedIn (a dead link found by TCP keep-alive, a reset) is
// its loss.
void SocketRouter::OnSocketError(int index, int number, const std::string& description) {
  if (const core::ConnectionOwner* owner = OwnerOf(index)) {
    if (owner->error) owner->error(inst_, index, description);
    return;
  }
  const bool wasSignedOn = index == net::kMainIndex && inst_.props.loggedIn;
  icons::OnServiceConnectionLost(ContextOf<icons::IconContext>(inst_), index);
  signon::OnServerConnectionError(ContextOf<signon::SignonContext>(inst_), index, number, description);
  if (wasSignedOn)
    LoseMain(description);
  else if (index == net::kAuthorizationIndex || index == net::kMainIndex)
    session::OnSignOnFailed(ContextOf<session::SessionContext>(inst_), description);
}

void SocketRouter::OnDataDropped(int index, const std::string& data) { inst_.events->DataDropped(index, data); }

// What waited to be sent on the main connection of a session that will be
// reconnected waits for the new session instead.
void SocketRouter::OnUnsent(int index, std::vector<std::string>&& snacs) {
  if (index == net::kMainIndex && session::KeepsWhatWaits(ContextOf<session::SessionContext>(inst_))) {
    inst_.net.Hold(net::kMainIndex);
    inst_.net.HoldBack(net::kMainIndex, std::move(snacs));
    return;
  }
  for (const std::string& data : snacs) inst_.events->DataDropped(index, data);
}

void SocketRouter::OnDiagnostic(const Diagnostic& diagnostic) {
  if (inst_.settings.diagnostics) inst_.settings.diagnostics(diagnostic);
}

}  // namespace tolvane::detail
