#include "peer/direct_im.hpp"

#include "control/not_implemented.hpp"

namespace tolvane::peer {
using detail::NotImplemented;
void SendODC2Packet(const PeerContext&, const std::string&, const std::string&) { NotImplemented("SendODC2Packet"); }
void SendDCMessage(const PeerContext&, const std::string&, const std::string&) { NotImplemented("SendDCMessage"); }
void SetDCTyping(const PeerContext&, const std::string&, int) { NotImplemented("SetDCTyping"); }
void SendDCFile(const PeerContext&, const std::string&, const std::string&) { NotImplemented("SendDCFile"); }
// No peer entry gets a socket before direct IM lands, so nothing reaches
// these yet; CloseDCConnection of an unknown peer does nothing.
void CloseDCConnection(const PeerContext&, const std::string&) {}
void ReceiveDirectIM(const PeerContext&, int, const std::string&) {}
void OnPeerConnected(const PeerContext&, int) {}
void OnPeerConnectionRequest(const PeerContext&, int, RequestId) {}
}  // namespace tolvane::peer
