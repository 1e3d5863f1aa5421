// Direct IM connections between two clients.
#pragma once

#include "peer/peer_context.hpp"

#include <tolvane/sockets.hpp>

#include <string>

namespace tolvane::peer {

void SendODC2Packet(const PeerContext& ctx, const std::string& userName, const std::string& data);
void SendDCMessage(const PeerContext& ctx, const std::string& userName, const std::string& message);
void SetDCTyping(const PeerContext& ctx, const std::string& userName, int status);
void SendDCFile(const PeerContext& ctx, const std::string& userName, const std::string& filePath);
void CloseDCConnection(const PeerContext& ctx, const std::string& userName);

// Socket notifications of a peer connection.
void ReceiveDirectIM(const PeerContext& ctx, int index, const std::string& chunk);
void OnPeerConnected(const PeerContext& ctx, int index);
void OnPeerConnectionRequest(const PeerContext& ctx, int index, RequestId request);

}  // namespace tolvane::peer
