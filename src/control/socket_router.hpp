// Receives every socket notification of an instance and hands it to the
// subsystem that owns the connection.
#pragma once

#include <tolvane/sockets.hpp>

namespace tolvane::detail {

struct Instance;

class SocketRouter : public SocketListener {
 public:
  explicit SocketRouter(Instance& inst) : inst_(inst) {}
  void OnDataArrival(int index, std::size_t total) override;
  void OnConnect(int index) override;
  void OnConnectionRequest(int index, RequestId request) override;
  void OnClose(int index) override;
  void OnSendProgress(int index, std::size_t sent, std::size_t remaining) override;
  void OnError(int index, int number, const std::string& description) override;

 private:
  Instance& inst_;
};

}  // namespace tolvane::detail
