// Driving an io_context in tests without ever hanging, and the far end of a
// loopback TCP connection written directly on Boost.Asio.
#pragma once

#include <utility>  // before Boost.Asio, whose awaitable.hpp needs it

#include <boost/asio.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace tolvane::test {

using namespace std::chrono_literals;

// Runs handlers until done() holds or the deadline passes; tells which.
template <class Done>
bool RunUntil(boost::asio::io_context& io, Done done,
              std::chrono::steady_clock::duration limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    io.restart();
    io.run_one_for(20ms);
  }
  return true;
}

// Runs every handler that is ready, without waiting for new ones.
inline void RunReady(boost::asio::io_context& io) {
  for (int i = 0; i < 8; ++i) {
    io.restart();
    io.poll();
  }
}

inline bool Ipv6LoopbackAvailable() {
  boost::asio::io_context io;
  boost::system::error_code ec;
  boost::asio::ip::tcp::acceptor acceptor(io);
  acceptor.open(boost::asio::ip::tcp::v6(), ec);
  if (!ec) acceptor.bind({boost::asio::ip::address_v6::loopback(), 0}, ec);
  return !ec;
}

// A free port on 127.0.0.1 that nothing listens on (bound, then released).
inline std::uint16_t UnusedPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(
      io, {boost::asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

// The remote end: accepts one connection on a loopback address, writes in
// order, reads everything until end of stream.
class PeerEnd {
 public:
  PeerEnd(boost::asio::io_context& io, const boost::asio::ip::address& address)
      : acceptor_(io, {address, 0}), socket_(io) {
    acceptor_.async_accept(socket_, [this](const boost::system::error_code& ec) {
      if (ec) return;
      accepted = true;
      Read();
      WriteNext();
    });
  }

  // Connects out instead of accepting (to an array's listening socket).
  PeerEnd(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& target)
      : acceptor_(io), socket_(io) {
    socket_.async_connect(target, [this](const boost::system::error_code& ec) {
      if (ec) return;
      accepted = true;
      Read();
      WriteNext();
    });
  }

  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

  void Write(std::string bytes) {
    outbox_.push_back(std::move(bytes));
    if (accepted && outbox_.size() == 1) WriteNext();
  }

  // Ends the connection gracefully (FIN) or abortively (RST).
  void Close(bool abortive) {
    boost::system::error_code ignored;
    if (abortive) socket_.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
  }

  bool accepted = false;
  bool end_of_stream = false;
  std::size_t written = 0;
  std::string received;

 private:
  void Read() {
    socket_.async_read_some(boost::asio::buffer(chunk_),
                            [this](const boost::system::error_code& ec, std::size_t n) {
                              received.append(chunk_, n);
                              if (ec) {
                                end_of_stream = true;
                                return;
                              }
                              Read();
                            });
  }

  void WriteNext() {
    if (outbox_.empty()) return;
    boost::asio::async_write(socket_, boost::asio::buffer(outbox_.front()),
                             [this](const boost::system::error_code& ec, std::size_t n) {
                               if (ec) return;
                               written += n;
                               outbox_.pop_front();
                               WriteNext();
                             });
  }

  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp::socket socket_;
  std::deque<std::string> outbox_;
  char chunk_[65536];
};

}  // namespace tolvane::test
