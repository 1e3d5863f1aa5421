#include "peer/file_transfer.hpp"

#include "control/instance.hpp"
#include "control/not_implemented.hpp"

namespace tolvane::peer {
using detail::Instance;
using detail::NotImplemented;
void SendOFT2Data(Instance&, const std::string&) { NotImplemented("SendOFT2Data"); }
void AcceptFile(Instance&, const std::string&) { NotImplemented("AcceptFile"); }
void RejectFile(Instance&) { NotImplemented("RejectFile"); }
bool InFileTransfer(Instance& inst) {
  Socket* s = inst.sockets->At(inst.transfer.transferSocket);
  return s != nullptr && s->State() != SocketState::Closed;
}
// No transfer socket exists before file transfer lands.
void ReceiveFileTransfer(Instance&, const std::string&) {}
void OnTransferConnectionRequest(Instance&, int, RequestId) {}
}  // namespace tolvane::peer
