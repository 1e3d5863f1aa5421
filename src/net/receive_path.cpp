#include "net/receive_path.hpp"

#include "codec/bytes.hpp"
#include "control/instance.hpp"
#include "dispatch/dispatcher.hpp"
#include "net/connections.hpp"
#include "peer/direct_im.hpp"
#include "peer/file_transfer.hpp"

namespace tolvane::net {

void ExtractFlapFrames(const std::function<Socket*()>& socket, std::size_t total,
                       const std::function<void(std::string)>& deliver) {
  std::size_t remaining = total;
  while (remaining > 0) {
    Socket* s = socket();
    if (s == nullptr) return;
    const std::string peeked = s->PeekData(6);
    if (peeked.size() < 6) return;
    const std::size_t frameSize = static_cast<std::size_t>(codec::WordToInt(std::string_view(peeked).substr(4, 2))) + 6;
    if (remaining < frameSize) return;
    std::string frame = s->GetData(frameSize);
    remaining -= frameSize;
    try {
      deliver(std::move(frame));
    } catch (...) {
      // A frame that cannot be taken apart is dropped; the next one goes on.
    }
  }
}

void OnDataArrival(detail::Instance& inst, int index, std::size_t total) {
  Socket* s = SocketAt(inst, index);
  if (s == nullptr) return;
  if (inst.peers.IsPeerSocket(index)) {
    std::string chunk = s->GetData();
    try {
      peer::ReceiveDirectIM(inst, index, chunk);
    } catch (...) {
    }
    return;
  }
  if (inst.transfer.IsTransferSocket(index)) {
    std::string chunk = s->GetData();
    try {
      peer::ReceiveFileTransfer(inst, chunk);
    } catch (...) {
    }
    return;
  }
  ExtractFlapFrames([&inst, index] { return SocketAt(inst, index); }, total,
                    [&inst, index](std::string frame) { dispatch::DispatchFrame(inst, index, std::move(frame)); });
}

}  // namespace tolvane::net
