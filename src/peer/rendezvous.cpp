#include "peer/rendezvous.hpp"

#include "control/not_implemented.hpp"

namespace tolvane::peer {
using detail::Instance;
using detail::NotImplemented;
void SendDirectIMRequest(Instance&, const std::string&, const std::string&) { NotImplemented("SendDirectIMRequest"); }
void SendGameRequest(Instance&, const std::string&, const std::string&, const std::string&, const std::string&) {
  NotImplemented("SendGameRequest");
}
void SendVideoRequest(Instance&, const std::string&) { NotImplemented("SendVideoRequest"); }
void SendTalkRequest(Instance&, const std::string&) { NotImplemented("SendTalkRequest"); }
void SendChatInvite(Instance&, const std::string&, const std::string&, const std::string&, int, bool) {
  NotImplemented("SendChatInvite");
}
void SendBuddyList(Instance&, const std::string&, const std::string&, const std::vector<std::string>&) {
  NotImplemented("SendBuddyList");
}
void GetFileRequest(Instance&, const std::string&) { NotImplemented("GetFileRequest"); }
void SendFile(Instance&, const std::string&, const std::string&, const std::string&, const std::string&, std::int32_t,
              const std::string&) {
  NotImplemented("SendFile");
}
void CancelReq(Instance&, const std::string&, const std::string&) { NotImplemented("CancelReq"); }
void AcceptDC(Instance&, const std::string&) { NotImplemented("AcceptDC"); }
void RejectDC(Instance&, const std::string&) { NotImplemented("RejectDC"); }
// Channel-2 messages are not taken apart until rendezvous support lands.
void HandleRendezvous(Instance&, const codec::SnacView&) {}
}  // namespace tolvane::peer
