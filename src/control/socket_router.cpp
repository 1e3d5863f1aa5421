#include "control/socket_router.hpp"

#include "control/instance.hpp"
#include "icons/icons.hpp"
#include "net/connections.hpp"
#include "net/receive_path.hpp"
#include "peer/direct_im.hpp"
#include "peer/file_transfer.hpp"

namespace tolvane::detail {

// Notifications come from the socket layer's event loop; nothing the engine
// or the host's event handlers throw may escape into it.
template <typename F>
static void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

void SocketRouter::OnDataArrival(int index, std::size_t total) {
  Guarded([&] {
    if (index == kIconSocketIndex)
      icons::OnIconSocketData(inst_);
    else
      net::OnDataArrival(inst_, index, total);
  });
}

void SocketRouter::OnConnect(int index) {
  Guarded([&] {
    if (index == kIconSocketIndex)
      icons::OnIconSocketConnected(inst_);
    else
      net::OnConnectCompleted(inst_, index);
  });
}

void SocketRouter::OnConnectionRequest(int index, RequestId request) {
  Guarded([&] {
    if (inst_.peers.IsPeerSocket(index))
      peer::OnPeerConnectionRequest(inst_, index, request);
    else if (inst_.transfer.IsTransferSocket(index))
      peer::OnTransferConnectionRequest(inst_, index, request);
    // Any other socket: the request stays unanswered.
  });
}

void SocketRouter::OnClose(int index) {
  Guarded([&] {
    if (index != kIconSocketIndex) net::OnRemoteClose(inst_, index);
  });
}

void SocketRouter::OnSendProgress(int index, std::size_t sent, std::size_t remaining) {
  Guarded([&] {
    if (index != kIconSocketIndex) net::OnSendProgress(inst_, index, sent, remaining);
  });
}

void SocketRouter::OnError(int index, int /*number*/, const std::string& description) {
  Guarded([&] {
    if (index == kIconSocketIndex) icons::OnIconSocketError(inst_, description);
  });
}

}  // namespace tolvane::detail
