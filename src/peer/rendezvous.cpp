#include "peer/rendezvous.hpp"

#include "control/not_implemented.hpp"

namespace tolvane::peer {
using detail::NotImplemented;
void SendDirectIMRequest(const PeerContext&, const std::string&, const std::string&) { NotImplemented("SendDirectIMRequest"); }
void SendGameRequest(const PeerContext&, const std::string&, const std::string&, const std::string&, const std::string&) {
  NotImplemented("SendGameRequest");
}
void SendVideoRequest(const PeerContext&, const std::string&) { NotImplemented("SendVideoRequest"); }
void SendTalkRequest(const PeerContext&, const std::string&) { NotImplemented("SendTalkRequest"); }
void SendChatInvite(const PeerContext&, const std::string&, const std::string&, const std::string&, int, bool) {
  NotImplemented("SendChatInvite");
}
void SendBuddyList(const PeerContext&, const std::string&, const std::string&, const std::vector<std::string>&) {
  NotImplemented("SendBuddyList");
}
void GetFileRequest(const PeerContext&, const std::string&) { NotImplemented("GetFileRequest"); }
void SendFile(const PeerContext&, const std::string&, const std::string&, const std::string&, const std::string&, std::int32_t,
              const std::string&) {
  NotImplemented("SendFile");
}
void CancelReq(const PeerContext&, const std::string&, const std::string&) { NotImplemented("CancelReq"); }
void AcceptDC(const PeerContext&, const std::string&) { NotImplemented("AcceptDC"); }
void RejectDC(const PeerContext&, const std::string&) { NotImplemented("RejectDC"); }
// Channel-2 messages are not taken apart until rendezvous support lands.
void HandleRendezvous(const PeerContext&, const codec::SnacView&) {}
}  // namespace tolvane::peer
