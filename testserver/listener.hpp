// A TCP listener that gives every accepted connection a fresh handler.
#pragma once

#include "testserver/connection.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tolvane::testserver {

class Listener {
 public:
  using HandlerFactory = std::function<std::unique_ptr<Connection::Handler>()>;
  using ConnectionSink = std::function<void(std::shared_ptr<Connection>)>;

  // Binds address:port (0 = a free port) and starts accepting; every
  // accepted connection goes to sink (which owns and starts it).  tls: the
  // connections speak TLS with this context (which outlives the listener).
  Listener(boost::asio::io_context& io, const std::string& address, std::uint16_t port,
           HandlerFactory factory, ConnectionSink sink, boost::asio::ssl::context* tls = nullptr);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t Port() const { return port_; }
  void Close();
  // Accepts that failed for want of descriptors (each one followed by a
  // pause before the next attempt).
  std::size_t DescriptorShortages() const { return shortages_; }

  // How long accepting pauses when the process or the system has no
  // descriptor left: retrying at once would spin, and the pause lets idle
  // connections close.
  static constexpr std::chrono::milliseconds kShortagePause{100};

 private:
  void Accept();

  boost::asio::ip::tcp::acceptor acceptor_;
  HandlerFactory factory_;
  ConnectionSink sink_;
  boost::asio::ssl::context* tls_;
  std::uint16_t port_ = 0;
  boost::asio::steady_timer pause_;
  std::size_t shortages_ = 0;
  // Tells pending accept completions that the listener is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvane::testserver
