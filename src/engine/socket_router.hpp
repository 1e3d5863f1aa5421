// Receives everything the connection layer reports for an instance and hands
// it to the connection's owner (core/owners.hpp), looked up once: server
// frames to the dispatcher, raw pieces and the other notifications to the
// feature that opened the connection.  The connection layer
// runs each report inside its guard; what is dropped goes to the host's
// diagnostics hook.
#pragma once

#include "net/upstream.hpp"

namespace tolvane::core {
struct ConnectionOwner;
}

namespace tolvane::detail {

struct Instance;

class SocketRouter final : public net::Upstream {
 public:
  explicit SocketRouter(Instance& inst) : inst_(inst) {}

  net::Traffic TrafficOf(int index) override;
  void OnFrame(int index, std::string& frame) override;
  void OnChunk(int index, net::Traffic traffic, std::string_view chunk) override;
  void OnConnected(int index) override;
  void OnConnectionRequest(int index, RequestId request) override;
  void OnRemoteClose(int index) override;
  void OnSendProgress(int index, std::size_t sent, std::size_t remaining) override;
  void OnSocketError(int index, int number, const std::string& description) override;
  void OnDataDropped(int index, const std::string& data) override;
  void OnUnsent(int index, std::vector<std::string>&& snacs) override;
  void OnDiagnostic(const Diagnostic& diagnostic) override;

 private:
  const core::ConnectionOwner* OwnerOf(int index) const;
  // The main connection is gone: LoggedOff, ConnectionClosed, then the
  // session's say.
  void LoseMain(const std::string& reason);

  Instance& inst_;
};

}  // namespace tolvane::detail
