/*
 * Keeps at most one asynchronous accept pending; each completed one hands its socket to the sink
 * and starts the next. Close() ends this chain through a flag that the completion handlers share
 * with the listener.
 */
#include "testserver/listener.hpp"

#include <boost/asio/ip/address.hpp>

namespace tolvane::testserver {

Listener::Listener(boost::asio::io_context& io, const std::string& address, std::uint16_t port,
                   HandlerFactory factory, ConnectionSink sink, boost::asio::ssl::context* tls)
    : acceptor_(io), factory_(std::move(factory)), sink_(std::move(sink)), tls_(tls), pause_(io) {
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  // With port 0 the system picks the port at bind, so the real number is read back from the
  // socket.
  port_ = acceptor_.local_endpoint().port();
  Accept();
}

Listener::~Listener() { Close(); }

void Listener::Close() {
  *alive_ = false;
  pause_.cancel();
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

void Listener::Accept() {
  // Handlers hold their own reference to the flag because they can run after the listener is
  // destroyed; they test it before touching any member.
  auto alive = alive_;
  acceptor_.async_accept([this, alive](const boost::system::error_code& ec,
                                       boost::asio::ip::tcp::socket socket) {
    if (!*alive) return;
    if (!ec) {
      boost::system::error_code ignored;
      socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
      sink_(std::make_shared<Connection>(std::move(socket), factory_(), tls_));
    } else if (ec == boost::asio::error::operation_aborted) {
      return;
    } else if (ec == boost::asio::error::no_descriptors ||
               ec == boost::system::errc::too_many_files_open_in_system) {
      ++shortages_;
      pause_.expires_after(kShortagePause);
      pause_.async_wait([this, alive](const boost::system::error_code& waited) {
        if (!waited && *alive) Accept();
      });
      // The timer starts the next accept; falling through would run a second chain beside it.
      return;
    }
    Accept();
  });
}

}  // namespace tolvane::testserver
