#include "peer/direct_im.hpp"

#include "control/not_implemented.hpp"

namespace tolvane::peer {
using detail::Instance;
using detail::NotImplemented;
void SendODC2Packet(Instance&, const std::string&, const std::string&) { NotImplemented("SendODC2Packet"); }
void SendDCMessage(Instance&, const std::string&, const std::string&) { NotImplemented("SendDCMessage"); }
void SetDCTyping(Instance&, const std::string&, int) { NotImplemented("SetDCTyping"); }
void SendDCFile(Instance&, const std::string&, const std::string&) { NotImplemented("SendDCFile"); }
// No peer entry gets a socket before direct IM lands, so nothing reaches
// these yet; CloseDCConnection of an unknown peer does nothing.
void CloseDCConnection(Instance&, const std::string&) {}
void ReceiveDirectIM(Instance&, int, const std::string&) {}
void OnPeerConnected(Instance&, int) {}
void OnPeerConnectionRequest(Instance&, int, RequestId) {}
}  // namespace tolvane::peer
