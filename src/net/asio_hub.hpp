// State shared by every socket of one Asio socket array: the listener that
// receives all notifications, the incoming connections that listening
// sockets have accepted and that wait for Accept, and the TLS client
// contexts with their sessions.  A waiting connection
// belongs to the array, not to the listening socket, because the engine
// closes the listening socket before it accepts the request on it.
#pragma once

#include "net/tls_client.hpp"

#include <tolvane/sockets.hpp>

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <map>
#include <optional>

namespace tolvane::net {

class AsioHub {
 public:
  // At most this many incoming connections wait for Accept; beyond that the
  // oldest one is dropped, so a peer that floods a listening port cannot
  // exhaust descriptors.
  static constexpr std::size_t kMaxPending = 64;

  SocketListener* listener = nullptr;
  TlsClient tls;

  RequestId AddPending(boost::asio::ip::tcp::socket socket) {
    if (pending_.size() >= kMaxPending) {
      boost::system::error_code ignored;
      pending_.begin()->second.close(ignored);
      pending_.erase(pending_.begin());
    }
    const RequestId id = ++last_request_;
    pending_.emplace(id, std::move(socket));
    return id;
  }

  std::optional<boost::asio::ip::tcp::socket> TakePending(RequestId id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return std::nullopt;
    std::optional<boost::asio::ip::tcp::socket> socket(std::move(it->second));
    pending_.erase(it);
    return socket;
  }

  void DropPending() {
    boost::system::error_code ignored;
    for (auto& [id, socket] : pending_) socket.close(ignored);
    pending_.clear();
  }

 private:
  std::map<RequestId, boost::asio::ip::tcp::socket> pending_;
  RequestId last_request_ = 0;
};

}  // namespace tolvane::net
