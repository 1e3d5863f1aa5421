// Direct IM connections between two clients.
#pragma once

#include "directim/context.hpp"
#include "rendezvous/rendezvous_block.hpp"

#include <tolvane/sockets.hpp>

#include <string>
#include <string_view>

namespace tolvane::directim {

void SendODC2Packet(const DirectImContext& ctx, const std::string& userName, const std::string& data);
void SendDCMessage(const DirectImContext& ctx, const std::string& userName, const std::string& message);
void SetDCTyping(const DirectImContext& ctx, const std::string& userName, int status);
void SendDCFile(const DirectImContext& ctx, const std::string& userName, const std::string& filePath);
void CloseDCConnection(const DirectImContext& ctx, const std::string& userName);

// SendDirectIMRequest: a fresh cookie (kept as LastMessageCookie), then
// ProposeDirectIM.
void SendDirectIMRequest(const DirectImContext& ctx, const std::string& userName, const std::string& ip);
// Our proposal to userName: listens on a picked port first, records the
// entry, then sends the proposal with the port bound.  Raises Error and
// sends nothing when no port could be bound.  A proposal to a name whose
// connection is up fails with std::logic_error; one not answered yet is
// replaced.
void ProposeDirectIM(const DirectImContext& ctx, const std::string& userName, const std::string& ip,
                     const std::string& cookie);
// Acceptance and refusal of a proposal made to us.
void AcceptDirectIM(const DirectImContext& ctx, const std::string& userName);
void RejectDirectIM(const DirectImContext& ctx, const std::string& userName);
// Our cancel of the proposal with that cookie closes its listener.
void ForgetDirectIMProposal(const DirectImContext& ctx, const std::string& cookie);
// userName signed off (03,0C): a proposal of theirs that waits for our
// answer is forgotten.
void ForgetProposalsFrom(const DirectImContext& ctx, const std::string& userName);

// An incoming channel-2 message with the direct-IM capability.  A cancel
// acts only when it comes from the proposal's peer with its cookie; any
// other is dropped (std::runtime_error, for the diagnostics hook).
void OnDirectImRendezvous(const DirectImContext& ctx, const rendezvous::RendezvousMessage& message);
// An incoming 04,0B: true when the cookie is one of our direct-IM
// proposals (DCRejected with the refusing user, the listener closed).  A
// refusal with our cookie from another user than the proposal's changes
// nothing and throws std::runtime_error.
bool OnDirectImRefusal(const DirectImContext& ctx, const std::string& cookie, const std::string& name);

// Closes every peer connection, stops every wait and forgets every entry
// (sign-off).
void CloseAllPeers(const DirectImContext& ctx) noexcept;

// Socket notifications of a peer connection.
void ReceiveDirectIM(const DirectImContext& ctx, int index, std::string_view chunk);
void OnPeerConnected(const DirectImContext& ctx, int index);
void OnPeerConnectionRequest(const DirectImContext& ctx, int index, RequestId request);
// The remote end closed a peer socket: a connection to our listener that had
// not shown its cookie yet is dropped quietly (true); any other is the
// caller's to report (false).
bool OnPeerClosed(const DirectImContext& ctx, int index);
// After the close was reported: the connection's unfinished frame is
// released (the entry itself stays until CloseDCConnection).
void OnPeerConnectionClosed(const DirectImContext& ctx, int index);
// A socket error on a peer socket: a connection not checked yet is dropped
// (diagnostics hook); on the entry's own socket (a refused connect, a
// broken connection, a failed listener) Error names the peer and the cause,
// and the entry is closed.
void OnPeerSocketError(const DirectImContext& ctx, int index, const std::string& description);

}  // namespace tolvane::directim
