// One TCP socket of the Asio socket array.
//
// Every asynchronous operation belongs to one "link" (a resolver, a stream
// socket and an acceptor with their buffers) and carries the socket's
// generation number from when it started.  Close, a failure and a remote
// close bump the generation, so completions of older operations find a
// different number and do nothing; the link itself is kept alive by the
// completion handlers that use its buffers.  Handlers reach the socket only
// through a weak pointer, so a removed socket or a destroyed array is never
// touched again.
#pragma once

#include "net/receive_buffer.hpp"
#include "net/asio_hub.hpp"

#include <tolvane/sockets.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvane::net {

// Turns TCP keep-alive on (idle seconds before the first probe, then
// kKeepAliveProbes probes kKeepAliveIntervalSeconds apart) or, for 0, off.
void SetKeepAlive(boost::asio::ip::tcp::socket& socket, int idleSeconds, boost::system::error_code& ec);

class AsioSocket final : public Socket, public std::enable_shared_from_this<AsioSocket> {
 public:
  // Reading pauses while this many bytes are buffered unread and resumes
  // once GetData has brought the buffer below it again.
  static constexpr std::size_t kReadPauseBytes = std::size_t{16} << 20;

  AsioSocket(boost::asio::io_context& io, std::shared_ptr<AsioHub> hub, int index);
  ~AsioSocket() override;
  AsioSocket(const AsioSocket&) = delete;
  AsioSocket& operator=(const AsioSocket&) = delete;

  SocketState State() const override { return state_; }
  void Connect(const std::string& host, std::uint16_t port) override { Connect(host, port, ConnectOptions{}); }
  void Connect(const std::string& host, std::uint16_t port, const ConnectOptions& options) override;
  void Close() override;
  void SetLocalPort(std::uint16_t port) override { local_port_ = port; }
  std::uint16_t LocalPort() const override;
  void Listen() override;
  void Accept(RequestId request) override;
  void SendData(const std::string& bytes) override;
  void SendData(std::string&& bytes) override;
  std::string SendBuffer(std::size_t n) override;
  std::string PeekData() const override { return inbox_.Peek(); }
  std::string PeekData(std::size_t max) const override { return inbox_.Peek(max); }
  std::string GetData(std::optional<std::size_t> max) override;
  std::string TakeBuffered(std::size_t& count) override;
  void Recycle(std::string&& storage) override;
  std::optional<std::string_view> BufferedView() const override { return inbox_.View(); }
  void Discard(std::size_t n) override;
  std::string RemoteHost() const override { return remote_host_; }
  void SetReadBuffering(std::size_t readSize, std::size_t pauseAt) override;
  std::string LocalAddress() const override;

 private:
  struct Link;
  using Generation = std::uint64_t;

  // The socket if it still exists and no Close or failure happened since
  // the operation of generation gen started.
  static std::shared_ptr<AsioSocket> Current(const std::weak_ptr<AsioSocket>& weak, Generation gen);

  std::shared_ptr<Link> NewLink();
  void DropLink();
  void OnResolved(const std::shared_ptr<Link>& link, Generation gen,
                  const boost::system::error_code& ec,
                  const boost::asio::ip::tcp::resolver::results_type& endpoints);
  void OnConnected(const std::shared_ptr<Link>& link, Generation gen,
                   const boost::system::error_code& ec);
  // The steps after the TCP connect: the proxy tunnel, then TLS, then the
  // connection is reported.
  void SendProxyBytes(const std::shared_ptr<Link>& link, std::string bytes);
  void ReadProxyReply(const std::shared_ptr<Link>& link, std::size_t need);
  void OnProxyBytes(const std::shared_ptr<Link>& link, Generation gen, const boost::system::error_code& ec,
                    std::size_t bytes);
  void AfterTunnel(const std::shared_ptr<Link>& link);
  void StartTls(const std::shared_ptr<Link>& link);
  void OnHandshake(const std::shared_ptr<Link>& link, Generation gen, const boost::system::error_code& ec);
  void FinishConnect(const std::shared_ptr<Link>& link);
  // Ends a Connect that failed with one of the kSocketError* numbers.
  void FailConnect(int number, const std::string& cause);
  // "host:port" of the target, and of the proxy when there is one.
  std::string ConnectTarget() const;
  void BecomeConnected();
  void StartRead(const std::shared_ptr<Link>& link);
  void OnRead(const std::shared_ptr<Link>& link, Generation gen,
              const boost::system::error_code& ec, std::size_t bytes);
  void PostWrite();  // starts a write from the run loop unless one is under way or posted
  void StartWrite(const std::shared_ptr<Link>& link);
  // Hands what is queued and not yet being written to the kernel without
  // waiting (what does not fit is lost), for a link about to close.
  static void FlushNow(Link& link);
  void OnWritten(const std::shared_ptr<Link>& link, Generation gen,
                 const boost::system::error_code& ec, std::size_t bytes);
  void StartAccept(const std::shared_ptr<Link>& link);
  void OnAccepted(const std::shared_ptr<Link>& link, Generation gen,
                  const boost::system::error_code& ec, boost::asio::ip::tcp::socket peer);

  // Ends the current link because of ec: a remote close when the peer went
  // away, otherwise an error.  Notifies the listener.
  void Terminate(const boost::system::error_code& ec);
  // Puts the socket into the error state now and reports the error from the
  // run loop (for failures found inside a call).
  void PostError(int number, const std::string& description);

  template <class F>
  void Notify(F&& f) {
    if (SocketListener* listener = hub_->listener) f(*listener);
  }

  boost::asio::io_context& io_;
  std::shared_ptr<AsioHub> hub_;
  const int index_;
  SocketState state_ = SocketState::Closed;
  Generation generation_ = 0;
  std::uint16_t local_port_ = 0;
  std::uint16_t bound_port_ = 0;
  std::string remote_host_;
  std::uint16_t remote_port_ = 0;
  ConnectOptions options_;
  ReceiveBuffer inbox_;
  std::size_t read_size_;
  std::size_t read_pause_ = kReadPauseBytes;
  std::shared_ptr<Link> link_;
};

}  // namespace tolvane::net
