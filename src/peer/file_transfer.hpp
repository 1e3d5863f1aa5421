// Single-file transfers between two clients.
#pragma once

#include "peer/peer_context.hpp"
#include "peer/rendezvous_block.hpp"

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <string>

namespace tolvane::peer {

void SendOFT2Data(const PeerContext& ctx, const std::string& data);
void AcceptFile(const PeerContext& ctx, const std::string& path);
void RejectFile(const PeerContext& ctx);
bool InFileTransfer(const PeerContext& ctx);

// Socket notifications of the transfer connection.
void ReceiveFileTransfer(const PeerContext& ctx, const std::string& chunk);
void OnTransferConnectionRequest(const PeerContext& ctx, int index, RequestId request);
// The send progress of any connection: while a file size is recorded,
// FileTransferProgress with the whole percent (bytes sent / size, truncated,
// times 100) and the bytes sent.
void OnSendProgress(const PeerContext& ctx, std::size_t sent);

// An incoming channel-2 message whose block carries the file-transfer
// capability.
void HandleFileRendezvous(const PeerContext& ctx, const RendezvousMessage& message);
// An incoming 04,0B refusal from name that direct IM did not claim; true
// when the cookie is one of the file transfer's.
bool HandleFileRefusal(const PeerContext& ctx, const std::string& cookie, const std::string& name);

}  // namespace tolvane::peer
