// Direct IM connections between two clients.
#pragma once

#include <string>

#include <tolvane/sockets.hpp>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::peer {

void SendODC2Packet(detail::Instance& inst, const std::string& userName, const std::string& data);
void SendDCMessage(detail::Instance& inst, const std::string& userName, const std::string& message);
void SetDCTyping(detail::Instance& inst, const std::string& userName, int status);
void SendDCFile(detail::Instance& inst, const std::string& userName, const std::string& filePath);
void CloseDCConnection(detail::Instance& inst, const std::string& userName);

// Socket notifications of a peer connection.
void ReceiveDirectIM(detail::Instance& inst, int index, const std::string& chunk);
void OnPeerConnected(detail::Instance& inst, int index);
void OnPeerConnectionRequest(detail::Instance& inst, int index, RequestId request);

}  // namespace tolvane::peer
