#include "net/asio_socket.hpp"

#include "net/proxy.hpp"
#include "net/tls_channel.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <span>
#include <deque>
#include <stdexcept>
#include <utility>

namespace tolvane::net {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Reads start small and double each time one fills its room, up to the
// largest (the socket's read size, 64 KiB unless set otherwise).
constexpr std::size_t kFirstReadChunk = std::size_t{2} << 10;
constexpr std::size_t kLargestReadChunk = std::size_t{64} << 10;
// Small sends are packed into blocks of up to this many bytes, so a burst of
// frames leaves in a few large writes instead of one piece per frame; a send
// at least kOwnBlockBytes long keeps its own storage (never copied).
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kOwnBlockBytes = std::size_t{16} << 10;
// At most this many blocks go out in one gathered write (the most Asio
// hands to one system call).
constexpr std::size_t kMostBlocksPerWrite = 64;

// The peer is gone: reported as a close, not as an error, so the engine
// sees the loss of a connection however the peer ended it.
bool PeerWentAway(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::connection_aborted || ec == asio::error::broken_pipe ||
         ec == asio::ssl::error::stream_truncated;  // a TLS peer that closed without close_notify
}

std::string HostPort(const std::string& host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool IsAddress(const std::string& name) {
  error_code ec;
  (void)asio::ip::make_address(name, ec);
  return !ec;
}

// OpenSSL's reason for a failed handshake: the certificate's verification
// result when that was the cause, the library's reason otherwise.
std::string TlsFailure(SSL* ssl, const error_code& ec, const std::string& name) {
  const long verify = ssl != nullptr ? SSL_get_verify_result(ssl) : X509_V_OK;
  if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
    return std::string("the server's certificate does not name ") + name + " (" +
           X509_verify_cert_error_string(verify) + ")";
  }
  if (verify != X509_V_OK) {
    return std::string("the server's certificate was not accepted: ") + X509_verify_cert_error_string(verify);
  }
  std::string reason = ec.message();
  if (ec.category() == asio::error::get_ssl_category()) {
    const char* lib = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
    if (lib != nullptr && reason.find(lib) == std::string::npos) reason += std::string(" (") + lib + ")";
  }
  return reason;
}

bool OpenAcceptorFor(tcp::acceptor& acceptor, const tcp& protocol, std::uint16_t port,
                     error_code& ec) {
  acceptor.open(protocol, ec);
  if (ec) return false;
  if (protocol == tcp::v6()) {
    // Dual stack: the same port takes IPv4 peers as mapped addresses.
    acceptor.set_option(asio::ip::v6_only(false), ec);
    if (ec) return false;
  }
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) return false;
  acceptor.bind(tcp::endpoint(protocol, port), ec);
  if (ec) return false;
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  return !ec;
}

// Listens on every local address, IPv6 and IPv4 when the host has IPv6,
// IPv4 only otherwise.
void OpenAcceptor(tcp::acceptor& acceptor, std::uint16_t port, error_code& ec) {
  if (OpenAcceptorFor(acceptor, tcp::v6(), port, ec)) return;
  error_code ignored;
  acceptor.close(ignored);
  OpenAcceptorFor(acceptor, tcp::v4(), port, ec);
}

}  // namespace

struct AsioSocket::Link {
  explicit Link(asio::io_context& io) : resolver(io), socket(io), acceptor(io), deadline(io) {}

  void Shutdown() {
    error_code ignored;
    if (tls) tls->Drop();
    resolver.cancel();
    deadline.cancel();
    socket.close(ignored);
    acceptor.close(ignored);
  }

  // Reads and writes go through TLS once it is set up, straight to the
  // socket otherwise.
  template <class Handler>
  void ReadSome(const asio::mutable_buffer& buffer, Handler&& handler) {
    if (tls) {
      tls->AsyncReadSome(buffer, std::forward<Handler>(handler));
    } else {
      socket.async_read_some(buffer, std::forward<Handler>(handler));
    }
  }
  template <class Handler>
  void WriteSome(std::span<const asio::const_buffer> buffers, Handler&& handler) {
    if (tls) {
      tls->AsyncWriteSome(buffers, std::forward<Handler>(handler));
    } else {
      socket.async_write_some(buffers, std::forward<Handler>(handler));
    }
  }

  // Queues one send: a small one joins the last block unless that block is
  // part of the write under way, a large one becomes a block of its own.
  void Queue(std::string&& bytes) {
    if (!Pack(bytes)) blocks.push_back(std::move(bytes));
  }
  void Queue(std::string_view bytes) {
    if (!Pack(bytes)) blocks.emplace_back(bytes);
  }
  bool Pack(std::string_view bytes) {
    sends.push_back(bytes.size());
    if (bytes.size() >= kOwnBlockBytes || blocks.size() <= blocks_in_write ||
        blocks.back().size() + bytes.size() > kBlockBytes) {
      return false;
    }
    std::string& block = blocks.back();
    // A block that starts to take sends grows to its full size at once, not
    // by doubling (each step a copy of what it holds).
    if (block.capacity() < block.size() + bytes.size()) block.reserve(kBlockBytes);
    block += bytes;
    return true;
  }

  // A written block: once SendBuffer has been asked for, the storage of a
  // large one is kept for the next (an idle socket keeps none).
  void Retire(std::string&& block) {
    if (bulk && block.capacity() >= kOwnBlockBytes && spare.capacity() < block.capacity()) spare = std::move(block);
  }

  // Points gather at the queued bytes, from the first unwritten one on; the
  // number of pieces.
  std::size_t Gather() {
    std::size_t count = 0;
    for (const std::string& block : blocks) {
      if (count == gather.size()) break;
      const std::size_t skip = count == 0 ? front_sent : 0;
      gather[count++] = asio::buffer(block.data() + skip, block.size() - skip);
    }
    return count;
  }

  // Counts n more bytes as written and calls report(sent, remaining) for
  // each send the bytes reached (the bytes of it written so far and the
  // bytes of it still waiting).  Sends and blocks cover the same bytes in the
  // same order; a block leaves the queue as soon as the send that finishes
  // it is reported, so its storage is free before a report queues more.
  template <class Report>
  void Advance(std::size_t n, Report&& report) {
    blocks_in_write = 0;  // the write is over: every block may grow again
    while (n > 0 && !sends.empty()) {
      const std::size_t size = sends.front();
      const std::size_t step = std::min(n, size - send_sent);
      send_sent += step;
      n -= step;
      for (std::size_t left = step; left > 0 && !blocks.empty();) {
        const std::size_t part = std::min(left, blocks.front().size() - front_sent);
        front_sent += part;
        left -= part;
        if (front_sent >= blocks.front().size()) {
          Retire(std::move(blocks.front()));
          blocks.pop_front();
          front_sent = 0;
        }
      }
      const std::size_t sent = send_sent;
      if (sent >= size) {
        sends.pop_front();
        send_sent = 0;
      }
      report(sent, size - sent);
    }
  }

  tcp::resolver resolver;
  tcp::socket socket;
  tcp::acceptor acceptor;
  // Bounds the whole of a Connect (resolve, connect, proxy, TLS).
  asio::steady_timer deadline;
  // TLS over the socket once a Connect asked for it.
  std::shared_ptr<asio::ssl::context> tls_context;
  std::shared_ptr<TlsChannel> tls;
  // The proxy exchange under way and the bytes of its current reply.
  std::unique_ptr<proxy::Handshake> handshake;
  std::string proxy_out;
  std::string proxy_in;
  std::size_t proxy_have = 0;
  std::size_t read_chunk = 0;  // the size of the next read
  bool reading = false;
  bool writing = false;
  // A write is posted to start once the handler that queued the first send
  // returns, so the sends it makes after that one go out with it.
  bool write_posted = false;
  // The bytes queued, in order, in blocks; the front one is being sent and
  // front_sent of it are written.  The first blocks_in_write blocks are
  // referenced by the write under way and must not change.
  std::deque<std::string> blocks;
  std::size_t front_sent = 0;
  std::size_t blocks_in_write = 0;
  // The size of each SendData call still (partly) queued, in order, for the
  // progress reports; send_sent bytes of the front one are written.
  std::deque<std::size_t> sends;
  std::size_t send_sent = 0;
  // The storage of a large written block, for the next SendBuffer, kept
  // once the socket is used for bulk sends.
  std::string spare;
  bool bulk = false;
  // The pieces of the write under way (they must outlive its start).
  std::array<asio::const_buffer, kMostBlocksPerWrite> gather;
};

AsioSocket::AsioSocket(asio::io_context& io, std::shared_ptr<AsioHub> hub, int index)
    : io_(io), hub_(std::move(hub)), index_(index), read_size_(kLargestReadChunk) {}

void AsioSocket::SetReadBuffering(std::size_t readSize, std::size_t pauseAt) {
  read_size_ = std::max<std::size_t>(readSize, 1);
  read_pause_ = std::max<std::size_t>(pauseAt, 1);
}

AsioSocket::~AsioSocket() {
  ++generation_;
  DropLink();
}

std::shared_ptr<AsioSocket> AsioSocket::Current(const std::weak_ptr<AsioSocket>& weak,
                                                Generation gen) {
  auto self = weak.lock();
  if (!self || self->generation_ != gen) return nullptr;
  return self;
}

std::shared_ptr<AsioSocket::Link> AsioSocket::NewLink() {
  link_ = std::make_shared<Link>(io_);
  return link_;
}

void AsioSocket::DropLink() {
  if (!link_) return;
  FlushNow(*link_);
  link_->Shutdown();
  link_.reset();
}

std::uint16_t AsioSocket::LocalPort() const {
  return bound_port_ != 0 ? bound_port_ : local_port_;
}

std::string AsioSocket::LocalAddress() const {
  if (state_ != SocketState::Connected || !link_) return {};
  error_code ec;
  const tcp::endpoint local = link_->socket.local_endpoint(ec);
  if (ec) return {};
  asio::ip::address address = local.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

void AsioSocket::Close() {
  ++generation_;
  DropLink();
  inbox_.Clear();
  state_ = SocketState::Closed;
  bound_port_ = 0;
}

// --- outgoing connection ----------------------------------------------------

void SetKeepAlive(tcp::socket& socket, int idleSeconds, error_code& ec) {
  socket.set_option(asio::socket_base::keep_alive(idleSeconds > 0), ec);
  if (ec || idleSeconds <= 0) return;
  const int fd = socket.native_handle();
  const int values[3] = {idleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes};
  const int names[3] = {TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT};
  for (int i = 0; i < 3; ++i) {
    if (::setsockopt(fd, IPPROTO_TCP, names[i], &values[i], sizeof values[i]) != 0) {
      ec = error_code(errno, boost::system::system_category());
      return;
    }
  }
}

std::string AsioSocket::ConnectTarget() const {
  std::string text = HostPort(remote_host_, remote_port_);
  if (options_.proxy.kind != ProxyConfig::Kind::None) {
    text += std::string(" through the ") + (options_.proxy.kind == ProxyConfig::Kind::Socks5 ? "SOCKS5" : "HTTP") +
            " proxy " + HostPort(options_.proxy.host, options_.proxy.port);
  }
  return text;
}

void AsioSocket::FailConnect(int number, const std::string& cause) {
  ++generation_;
  DropLink();
  bound_port_ = 0;
  inbox_.Clear();
  state_ = SocketState::Error;
  const std::string description = (number == kSocketErrorTls ? "TLS with " : "connect to ") + ConnectTarget() +
                                  " failed: " + cause;
  Notify([&](SocketListener& l) { l.OnError(index_, number, description); });
}

void AsioSocket::Connect(const std::string& host, std::uint16_t port, const ConnectOptions& options) {
  Close();
  remote_host_ = host;
  remote_port_ = port;
  options_ = options;
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (name.empty()) {
    PostError(kSocketErrorHostNotFound, "no host given to connect to");
    return;
  }
  const bool proxied = options.proxy.kind != ProxyConfig::Kind::None;
  if (proxied && (options.proxy.host.empty() || options.proxy.port == 0)) {
    PostError(kSocketErrorProxy, "connect to " + HostPort(host, port) + " failed: the proxy has no host or port");
    return;
  }
  auto link = NewLink();
  if (options.tls) {
    try {
      link->tls_context = hub_->tls.Context(options.caFile);
    } catch (const boost::system::system_error& e) {
      PostError(kSocketErrorTls, "TLS with " + ConnectTarget() + " failed: cannot use the CA file " +
                                     options.caFile + ": " + e.code().message());
      return;
    }
  }
  if (proxied) link->handshake = std::make_unique<proxy::Handshake>(options.proxy, name, port);
  if (options.connectTimeout.count() > 0) {
    link->deadline.expires_after(options.connectTimeout);
    link->deadline.async_wait([weak = weak_from_this(), gen = generation_](const error_code& ec) {
      if (ec) return;
      // A time-out already queued when the connect finished changes nothing.
      if (auto self = Current(weak, gen); self && self->state_ != SocketState::Connected) {
        const auto ms = self->options_.connectTimeout.count();
        self->FailConnect(kSocketErrorTimedOut,
                          "no answer within " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
      }
    });
  }
  state_ = SocketState::ResolvingHost;
  link->resolver.async_resolve(
      proxied ? options.proxy.host : name, std::to_string(proxied ? options.proxy.port : port),
      tcp::resolver::numeric_service,
      [weak = weak_from_this(), link, gen = generation_](
          const error_code& ec, const tcp::resolver::results_type& endpoints) {
        if (auto self = Current(weak, gen)) self->OnResolved(link, gen, ec, endpoints);
      });
}

void AsioSocket::OnResolved(const std::shared_ptr<Link>& link, Generation gen,
                            const error_code& ec,
                            const tcp::resolver::results_type& endpoints) {
  if (ec == asio::error::operation_aborted) return;
  if (ec) {
    const bool proxied = options_.proxy.kind != ProxyConfig::Kind::None;
    FailConnect(kSocketErrorHostNotFound,
                std::string(proxied ? "the proxy's host was not found (" : "host not found (") + ec.message() + ")");
    return;
  }
  state_ = SocketState::Connecting;
  asio::async_connect(link->socket, endpoints,
                      [weak = weak_from_this(), link, gen](const error_code& ec2,
                                                           const tcp::endpoint&) {
                        if (auto self = Current(weak, gen)) self->OnConnected(link, gen, ec2);
                      });
}

void AsioSocket::OnConnected(const std::shared_ptr<Link>& link, Generation gen,
                             const error_code& ec) {
  (void)gen;
  if (ec == asio::error::operation_aborted) return;
  if (ec) {
    const bool proxied = options_.proxy.kind != ProxyConfig::Kind::None;
    const std::string who = proxied ? "the proxy " : "";
    if (ec == asio::error::connection_refused || ec == asio::error::connection_reset) {
      FailConnect(kSocketErrorRefused, who + "refused the connection (" + ec.message() + ")");
    } else if (ec == asio::error::timed_out) {
      FailConnect(kSocketErrorTimedOut, who + "did not answer (" + ec.message() + ")");
    } else {
      FailConnect(ec.value(), ec.message());
    }
    return;
  }
  error_code ignored;
  // Small frames go out at once instead of waiting for the peer's ACK.
  link->socket.set_option(tcp::no_delay(true), ignored);
  error_code keep;
  SetKeepAlive(link->socket, options_.keepAliveSeconds, keep);
  if (link->handshake) {
    link->proxy_in.assign(proxy::kMaxHttpReplyBytes, '\0');
    link->proxy_have = 0;
    SendProxyBytes(link, link->handshake->Start());
    return;
  }
  AfterTunnel(link);
}

// --- through a proxy ------------------------------------------------------

void AsioSocket::SendProxyBytes(const std::shared_ptr<Link>& link, std::string bytes) {
  link->proxy_out = std::move(bytes);
  asio::async_write(link->socket, asio::buffer(link->proxy_out),
                    [weak = weak_from_this(), link, gen = generation_](const error_code& ec, std::size_t) {
                      auto self = Current(weak, gen);
                      if (!self || ec == asio::error::operation_aborted) return;
                      if (ec) {
                        self->FailConnect(kSocketErrorProxy, "the proxy closed the connection (" + ec.message() + ")");
                        return;
                      }
                      self->ReadProxyReply(link, 0);
                    });
}

void AsioSocket::ReadProxyReply(const std::shared_ptr<Link>& link, std::size_t need) {
  // SOCKS5 replies say how long they are: read exactly that, so no byte of
  // the tunnel is taken.  An HTTP reply is read as it comes, up to the
  // bound; what follows its headers is kept.
  std::size_t room = link->proxy_in.size() - link->proxy_have;
  if (room == 0) {
    FailConnect(kSocketErrorProxy, "the proxy's reply is too long");
    return;
  }
  auto handler = [weak = weak_from_this(), link, gen = generation_](const error_code& ec, std::size_t n) {
    if (auto self = Current(weak, gen)) self->OnProxyBytes(link, gen, ec, n);
  };
  char* at = link->proxy_in.data() + link->proxy_have;
  if (need > link->proxy_have) {
    asio::async_read(link->socket, asio::buffer(at, std::min(room, need - link->proxy_have)), handler);
  } else {
    link->socket.async_read_some(asio::buffer(at, room), handler);
  }
}

void AsioSocket::OnProxyBytes(const std::shared_ptr<Link>& link, Generation gen, const error_code& ec,
                              std::size_t bytes) {
  (void)gen;
  if (ec == asio::error::operation_aborted) return;
  link->proxy_have += bytes;
  if (ec) {
    FailConnect(kSocketErrorProxy, PeerWentAway(ec) ? "the proxy closed the connection before it answered"
                                                    : "reading the proxy's reply: " + ec.message());
    return;
  }
  const std::string_view got(link->proxy_in.data(), link->proxy_have);
  proxy::Handshake::Step step = link->handshake->Feed(got);
  switch (step.status) {
    case proxy::Parsed::Status::Refused:
      FailConnect(kSocketErrorProxy, "the proxy refused: " + step.reason);
      return;
    case proxy::Parsed::Status::NeedMore:
      if (!step.send.empty()) {
        // The reply is done and the next request follows.
        link->proxy_have = 0;
        SendProxyBytes(link, std::move(step.send));
      } else {
        ReadProxyReply(link, step.need);
      }
      return;
    case proxy::Parsed::Status::Done: {
      const std::string_view rest = got.substr(step.consumed);
      if (!rest.empty()) {
        if (link->tls_context) {
          FailConnect(kSocketErrorProxy, "the proxy sent bytes of its own after its reply");
          return;
        }
        inbox_.Append(rest);
      }
      link->handshake.reset();
      link->proxy_in = std::string();
      AfterTunnel(link);
      return;
    }
  }
}

// --- TLS ------------------------------------------------------------------

void AsioSocket::AfterTunnel(const std::shared_ptr<Link>& link) {
  if (link->tls_context) {
    StartTls(link);
  } else {
    FinishConnect(link);
  }
}

void AsioSocket::StartTls(const std::shared_ptr<Link>& link) {
  std::string name = options_.serverName.empty() ? remote_host_ : options_.serverName;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  try {
    link->tls = std::make_shared<TlsChannel>(link->socket, link->tls_context->native_handle(), /*server=*/false);
  } catch (const std::bad_alloc&) {
    FailConnect(kSocketErrorTls, "OpenSSL could not make the connection");
    return;
  }
  link->tls->SetReadSize(read_size_);
  SSL* ssl = link->tls->native_handle();
  const bool address = IsAddress(name);
  // SNI only for names: RFC 6066 forbids an address there.
  if (!address) SSL_set_tlsext_host_name(ssl, name.c_str());
  hub_->tls.Prepare(ssl, name);
  // OpenSSL verifies the chain and the name at its end (a DNS name against
  // the certificate's DNS names, an address against its addresses); a
  // mismatch is the verification result, so the failure names it.
  if (address) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
  } else {
    SSL_set1_host(ssl, name.c_str());
  }
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  link->tls->AsyncHandshake([weak = weak_from_this(), link, gen = generation_](const error_code& ec) {
    if (auto self = Current(weak, gen)) self->OnHandshake(link, gen, ec);
  });
}

void AsioSocket::OnHandshake(const std::shared_ptr<Link>& link, Generation gen, const error_code& ec) {
  (void)gen;
  if (ec == asio::error::operation_aborted) return;
  if (ec) {
    std::string name = options_.serverName.empty() ? remote_host_ : options_.serverName;
    std::string cause = PeerWentAway(ec) ? "the server closed the connection during the handshake (" + ec.message() + ")"
                                         : TlsFailure(link->tls->native_handle(), ec, name);
    FailConnect(kSocketErrorTls, cause);
    return;
  }
  FinishConnect(link);
}

void AsioSocket::FinishConnect(const std::shared_ptr<Link>& link) {
  link->deadline.cancel();
  const Generation gen = generation_;
  BecomeConnected();
  Notify([&](SocketListener& l) { l.OnConnect(index_); });
  if (generation_ != gen) return;
  // Bytes that came with the proxy's reply.
  if (inbox_.Size() > 0) {
    const std::size_t total = inbox_.Size();
    Notify([&](SocketListener& l) { l.OnDataArrival(index_, total); });
    if (generation_ != gen) return;
  }
  StartRead(link);
}

void AsioSocket::BecomeConnected() {
  state_ = SocketState::Connected;
  error_code ec;
  link_->socket.set_option(tcp::no_delay(true), ec);
  const tcp::endpoint local = link_->socket.local_endpoint(ec);
  bound_port_ = ec ? 0 : local.port();
}

// --- receiving ------------------------------------------------------------

void AsioSocket::StartRead(const std::shared_ptr<Link>& link) {
  if (link->reading || inbox_.Size() >= read_pause_) return;
  if (link->read_chunk == 0 || link->read_chunk > read_size_) link->read_chunk = std::min(kFirstReadChunk, read_size_);
  // The read goes straight into the inbox, after the unread bytes.  Until
  // it completes the inbox storage stays where it is: only Drop and
  // copying reads touch it (GetData keeps the storage), and Close cancels
  // the read before it clears the inbox.
  char* room = inbox_.Room(link->read_chunk);
  link->reading = true;
  link->ReadSome(
      asio::buffer(room, link->read_chunk),
      [weak = weak_from_this(), link, gen = generation_](const error_code& ec, std::size_t n) {
        if (auto self = Current(weak, gen)) self->OnRead(link, gen, ec, n);
      });
}

void AsioSocket::OnRead(const std::shared_ptr<Link>& link, Generation gen, const error_code& ec,
                        std::size_t bytes) {
  link->reading = false;
  if (ec == asio::error::operation_aborted) return;
  if (ec) {
    Terminate(ec);
    return;
  }
  if (bytes == link->read_chunk && bytes < read_size_) link->read_chunk = std::min(bytes * 2, read_size_);
  if (bytes > 0) {
    inbox_.Commit(bytes);
    const std::size_t total = inbox_.Size();
    Notify([&](SocketListener& l) { l.OnDataArrival(index_, total); });
  }
  if (generation_ == gen) StartRead(link);
}

std::string AsioSocket::GetData(std::optional<std::size_t> max) {
  std::string out = inbox_.Take(max, /*keepStorage=*/link_ != nullptr && link_->reading);
  if (state_ == SocketState::Connected && link_) StartRead(link_);
  return out;
}

std::string AsioSocket::TakeBuffered(std::size_t& count) {
  std::string out = inbox_.TakeStorage(count, /*keepStorage=*/link_ != nullptr && link_->reading);
  if (state_ == SocketState::Connected && link_) StartRead(link_);
  return out;
}

void AsioSocket::Recycle(std::string&& storage) {
  // No more than one read's worth is kept, and only while connected.
  if (state_ == SocketState::Connected) inbox_.Recycle(std::move(storage), read_size_);
}

void AsioSocket::Discard(std::size_t n) {
  inbox_.Drop(n);
  if (state_ == SocketState::Connected && link_) StartRead(link_);
}

// --- sending --------------------------------------------------------------

void AsioSocket::SendData(const std::string& bytes) {
  if (state_ != SocketState::Connected || !link_) {
    throw std::logic_error("SendData on a socket that is not connected");
  }
  if (bytes.empty()) return;
  link_->Queue(std::string_view(bytes));
  PostWrite();
}

void AsioSocket::SendData(std::string&& bytes) {
  if (state_ != SocketState::Connected || !link_) {
    throw std::logic_error("SendData on a socket that is not connected");
  }
  if (bytes.empty()) return;
  link_->Queue(std::move(bytes));
  PostWrite();
}

void AsioSocket::PostWrite() {
  // The write starts from the run loop, after the caller's other sends have
  // joined the queue; a Close before then still hands the queue to the
  // kernel (FlushNow).
  if (link_->writing || link_->write_posted) return;
  link_->write_posted = true;
  asio::post(io_, [weak = weak_from_this(), link = link_, gen = generation_] {
    link->write_posted = false;
    if (auto self = Current(weak, gen)) self->StartWrite(link);
  });
}

std::string AsioSocket::SendBuffer(std::size_t n) {
  if (link_) link_->bulk = true;
  if (!link_ || link_->spare.capacity() < n) return std::string(n, '\0');
  std::string out = std::move(link_->spare);
  link_->spare = std::string();
  out.resize(n);
  return out;
}

void AsioSocket::FlushNow(Link& link) {
  if (link.writing || link.blocks.empty() || !link.socket.is_open()) return;
  error_code ec;
  link.socket.non_blocking(true, ec);
  if (ec) return;
  const std::size_t count = link.Gather();
  if (link.tls) {
    // Best effort through TLS (never in the clear): what the kernel takes
    // without waiting.
    for (std::size_t i = 0; i < count && !ec; ++i) {
      asio::const_buffer piece = link.gather[i];
      while (piece.size() > 0 && !ec) piece += link.tls->WriteNow(piece, ec);
    }
    return;
  }
  link.socket.write_some(std::span<const asio::const_buffer>(link.gather.data(), count), ec);
}

void AsioSocket::StartWrite(const std::shared_ptr<Link>& link) {
  if (link->writing || link->blocks.empty()) return;
  // Every send queued so far goes out in one gathered write, in order.
  const std::size_t count = link->Gather();
  link->blocks_in_write = count;
  link->writing = true;
  link->WriteSome(
      std::span<const asio::const_buffer>(link->gather.data(), count),
      [weak = weak_from_this(), link, gen = generation_](const error_code& ec, std::size_t n) {
        if (auto self = Current(weak, gen)) self->OnWritten(link, gen, ec, n);
      });
}

void AsioSocket::OnWritten(const std::shared_ptr<Link>& link, Generation gen,
                           const error_code& ec, std::size_t bytes) {
  if (ec == asio::error::operation_aborted) {
    link->writing = false;
    return;
  }
  if (ec) {
    link->writing = false;
    Terminate(ec);
    return;
  }
  // Each send the write reached is reported in order; a report may close
  // the socket, after which nothing more is reported.  The write counts as
  // under way until every report is made: a send made by a report's handler
  // only joins the queue, and the next write starts from the queue as the
  // reports left it.
  link->Advance(bytes, [&](std::size_t sent, std::size_t remaining) {
    if (generation_ != gen) return;
    Notify([&](SocketListener& l) { l.OnSendProgress(index_, sent, remaining); });
  });
  link->writing = false;
  if (generation_ == gen) StartWrite(link);
}

// --- listening ------------------------------------------------------------

void AsioSocket::Listen() {
  Close();
  auto link = NewLink();
  error_code ec;
  OpenAcceptor(link->acceptor, local_port_, ec);
  if (ec) {
    PostError(ec.value(), ec.message());
    return;
  }
  const tcp::endpoint local = link->acceptor.local_endpoint(ec);
  bound_port_ = ec ? 0 : local.port();
  state_ = SocketState::Listening;
  StartAccept(link);
}

void AsioSocket::StartAccept(const std::shared_ptr<Link>& link) {
  link->acceptor.async_accept(
      [weak = weak_from_this(), link, gen = generation_](const error_code& ec, tcp::socket peer) {
        if (auto self = Current(weak, gen)) self->OnAccepted(link, gen, ec, std::move(peer));
      });
}

void AsioSocket::OnAccepted(const std::shared_ptr<Link>& link, Generation gen,
                            const error_code& ec, tcp::socket peer) {
  if (ec == asio::error::operation_aborted) return;
  if (ec == asio::error::connection_aborted) {
    StartAccept(link);  // the peer gave up before we took it; keep listening
    return;
  }
  if (ec) {
    Terminate(ec);
    return;
  }
  const RequestId id = hub_->AddPending(std::move(peer));
  Notify([&](SocketListener& l) { l.OnConnectionRequest(index_, id); });
  if (generation_ == gen) StartAccept(link);
}

void AsioSocket::Accept(RequestId request) {
  Close();
  auto peer = hub_->TakePending(request);
  if (!peer) {
    const error_code ec = make_error_code(boost::system::errc::invalid_argument);
    PostError(ec.value(), "no incoming connection waits under request " + std::to_string(request));
    return;
  }
  NewLink()->socket = std::move(*peer);
  BecomeConnected();
  StartRead(link_);
}

// --- endings --------------------------------------------------------------

void AsioSocket::Terminate(const error_code& ec) {
  ++generation_;
  DropLink();
  bound_port_ = 0;
  if (PeerWentAway(ec)) {
    state_ = SocketState::Closed;
    Notify([&](SocketListener& l) { l.OnClose(index_); });
  } else {
    state_ = SocketState::Error;
    const bool tls = ec.category() == asio::error::get_ssl_category() ||
                     ec.category() == asio::ssl::error::get_stream_category();
    const std::string description = tls ? "TLS: " + ec.message() : ec.message();
    Notify([&](SocketListener& l) { l.OnError(index_, tls ? kSocketErrorTls : ec.value(), description); });
  }
}

void AsioSocket::PostError(int number, const std::string& description) {
  ++generation_;
  DropLink();
  bound_port_ = 0;
  state_ = SocketState::Error;
  asio::post(io_, [weak = weak_from_this(), gen = generation_, number, description] {
    if (auto self = Current(weak, gen)) {
      self->Notify([&](SocketListener& l) { l.OnError(self->index_, number, description); });
    }
  });
}

}  // namespace tolvane::net
