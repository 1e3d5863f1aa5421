#include "net/connections.hpp"

#include "codec/flap.hpp"
#include "control/instance.hpp"
#include "peer/direct_im.hpp"

#include <stdexcept>

namespace tolvane::net {

Socket* SocketAt(detail::Instance& inst, int index) { return inst.sockets->At(index); }

bool IsConnected(detail::Instance& inst, int index) {
  Socket* s = SocketAt(inst, index);
  return s != nullptr && s->State() == SocketState::Connected;
}

void SendPacket(detail::Instance& inst, int index, int channel, std::string_view data) {
  Socket* s = SocketAt(inst, index);
  if (s == nullptr) throw std::out_of_range("no connection at index " + std::to_string(index));
  if (channel < 0 || channel > 255) throw std::out_of_range("FLAP channel out of range");
  if (data.size() > 65535) throw std::out_of_range("FLAP data longer than 65535 bytes");
  if (s->State() != SocketState::Connected) {
    inst.Events().DataDropped(index, std::string(data));
    return;
  }
  const int sequence = inst.connections.NextSequence(index);
  s->SendData(codec::BuildFlap(channel, sequence, data));
}

void SendRaw(detail::Instance& inst, int index, const std::string& bytes) {
  if (!IsConnected(inst, index)) {
    inst.Events().DataDropped(index, bytes);
    return;
  }
  SocketAt(inst, index)->SendData(bytes);
}

void KillConnection(detail::Instance& inst, int index) {
  try {
    SendPacket(inst, index, 4, {});
  } catch (...) {
  }
  try {
    if (Socket* s = SocketAt(inst, index)) s->Close();
  } catch (...) {
  }
  try {
    if (index > 1 && SocketAt(inst, index) != nullptr) inst.sockets->Remove(index);
  } catch (...) {
  }
}

int NextConnectionIndex(const detail::Instance& inst) { return inst.sockets->HighestIndex() + 1; }

Socket& CreateConnection(detail::Instance& inst, int index) {
  Socket* existing = SocketAt(inst, index);
  Socket& s = existing ? *existing : inst.sockets->Create(index);
  s.Close();
  return s;
}

void OnConnectCompleted(detail::Instance& inst, int index) {
  try {
    if (inst.peers.IsPeerSocket(index)) {
      peer::OnPeerConnected(inst, index);
      return;
    }
    if (!inst.transfer.IsTransferSocket(index)) inst.Events().ConnectionEstablished(index);
  } catch (...) {
  }
}

void OnRemoteClose(detail::Instance& inst, int index) {
  if (index == kMainIndex) {
    inst.props.loggedIn = false;
    std::string name = inst.signon.loginName;
    inst.Events().LoggedOff(name);
  }
  inst.Events().ConnectionClosed(index);
}

void OnSendProgress(detail::Instance& inst, int /*index*/, std::size_t sent, std::size_t /*remaining*/) {
  const std::int64_t size = inst.transfer.size;
  if (size == 0) return;
  const auto bytes = static_cast<std::int64_t>(sent);
  const std::int64_t percent = (bytes / size) * 100;
  inst.Events().FileTransferProgress(static_cast<std::int32_t>(percent), static_cast<std::int32_t>(bytes));
}

}  // namespace tolvane::net
