#include "peer/file_transfer.hpp"

#include "control/not_implemented.hpp"

#include <cstdint>

namespace tolvane::peer {
using detail::NotImplemented;
void SendOFT2Data(const PeerContext&, const std::string&) { NotImplemented("SendOFT2Data"); }
void AcceptFile(const PeerContext&, const std::string&) { NotImplemented("AcceptFile"); }
void RejectFile(const PeerContext&) { NotImplemented("RejectFile"); }
bool InFileTransfer(const PeerContext& ctx) {
  return ctx.net.StateOf(ctx.transfer.TransferSocket()) != SocketState::Closed;
}
// No transfer socket exists before file transfer lands.
void ReceiveFileTransfer(const PeerContext&, const std::string&) {}
void OnTransferConnectionRequest(const PeerContext&, int, RequestId) {}

void OnSendProgress(const PeerContext& ctx, std::size_t sent) {
  const std::int64_t size = ctx.transfer.Size();
  if (size == 0) return;
  const auto bytes = static_cast<std::int64_t>(sent);
  const std::int64_t percent = (bytes / size) * 100;
  ctx.events->FileTransferProgress(static_cast<std::int32_t>(percent), static_cast<std::int32_t>(bytes));
}

// File proposals and refusals are not taken apart before file transfer lands.
void HandleFileRendezvous(const PeerContext&, const RendezvousMessage&) {}
bool HandleFileRefusal(const PeerContext&, const std::string&, const std::string&) { return false; }
}  // namespace tolvane::peer
