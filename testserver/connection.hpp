// One client connection: FLAP framing over a TCP socket (or over TLS on
// it, for a listener given a certificate), with the server's own sequence
// numbers, and the binding made by its cookie (user,
// service family, data kept with the cookie).  A Handler gives the
// connection its protocol (authorization, BOS, a service family).
#pragma once

#include "codec/flap.hpp"
#include "codec/snac_ids.hpp"
#include "net/tls_channel.hpp"
#include "testserver/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tolvane::testserver {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  class Handler {
   public:
    virtual ~Handler() = default;
    // The connection is up: greet.
    virtual void OnStart(Connection&) {}
    // One whole frame.  A std::exception thrown here drops that frame only.
    virtual void OnFrame(Connection&, const codec::FlapView& frame) = 0;
    // Closed by either side; called once.
    virtual void OnClosed(Connection&) {}
  };

  // tls: when given (it must outlive the connection), the connection runs
  // a TLS server handshake first and greets only once it succeeded; a
  // client that fails it is dropped.
  Connection(boost::asio::ip::tcp::socket socket, std::unique_ptr<Handler> handler,
             boost::asio::ssl::context* tls = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // What one connection may hold: the bytes queued for a client that does
  // not read (past it the connection is closed, as real servers close a
  // session whose queue reaches its limit), and the time it has to sign on
  // (present a cookie; an authorization connection, to get its answer).
  // Zero means no limit.
  struct Limits {
    std::size_t maxQueuedBytes = 0;
    std::chrono::steady_clock::duration signOnTime{};
  };
  void SetLimits(Limits limits) { limits_ = limits; }
  // The connection has signed on: the sign-on time limit no longer applies.
  void SignedOn() { signedOn_ = true; }

  void Start();
  // Queues one frame.  Frames queued while a write is under way go out
  // together in the next write, in the order they were queued.
  void SendFrame(std::uint8_t channel, std::string_view data);
  // The first 4 bytes of a frame alone ("*", channel, sequence number), with
  // no length word: how the newest servers end a session whose sign-on did
  // not ask to be told why (no TLV 0x004A).
  void SendFrameStart(std::uint8_t channel);
  // FLAP channel 2 with the 10-byte SNAC header in front of body.
  void SendSnac(codec::SnacId id, std::string_view body, std::uint32_t requestId = 0,
                std::uint16_t flags = 0);
  // Like SendSnac, with the body appended by build(std::string& out) right
  // into the queue (no copy of its own).  build runs in every case (into a
  // scratch string when the connection queues nothing), so that what it
  // throws does not depend on the connection; what it appended is then
  // taken back and the exception goes on.  A frame past the queue's cap
  // aborts, a body longer than 65525 bytes throws std::out_of_range, as
  // with SendSnac.  build must not queue on this connection.
  template <class Build>
  void SendSnacBuilt(codec::SnacId id, std::uint32_t requestId, std::uint16_t flags, Build&& build);
  // Closes once what is queued has been written.
  void Close();
  // Close, but at the latest after grace: a client that reads nothing does
  // not keep it open.
  void CloseWithin(std::chrono::steady_clock::duration grace);
  // Closes now, dropping what is still queued (the server stopping): a
  // client that reads nothing cannot keep the connection open.
  void Abort();
  // Over TLS.
  bool Secure() const { return tls_ != nullptr; }
  // What the TLS handshake settled once it is done; an empty cipher before
  // and in the clear.
  TlsSummary Tls() const;
  // False (and the connection aborted) when a frame of that much data would
  // take the queue past its cap.
  bool Admits(std::size_t dataLength);
  bool IsOpen() const { return open_; }
  // Bytes queued and not yet handed to the socket (the write under way
  // included).
  std::size_t QueuedBytes() const { return pending_.size() + inFlight_.size(); }

  // The peer's address as the server saw it: dotted text and 4 bytes (IPv4;
  // 0.0.0.0 for an IPv6 peer).
  std::string RemoteAddress() const;
  std::string RemoteAddressBytes() const;

  // Binding made by the cookie the client presented.
  void Bind(std::string accountKey, std::uint16_t family, std::string cookieData);
  const std::string& AccountKey() const { return accountKey_; }
  std::uint16_t Family() const { return family_; }
  const std::string& CookieData() const { return cookieData_; }

  // Per-connection state of the family's handlers: one T per connection,
  // built on first use.
  template <class T>
  T& State() {
    if (!state_.has_value()) state_ = std::make_shared<T>();
    return *std::any_cast<std::shared_ptr<T>&>(state_);
  }

  // The frames of one read are handled in one turn: what reads the clock
  // for each frame may read it once per turn instead.  A number of its own
  // for every turn on any thread; 0 on a thread outside every turn.
  static std::uint64_t CurrentTurn();

  // Called after OnClosed (the server forgets the connection there).
  void SetCloseListener(std::function<void(Connection&)> listener) {
    closeListener_ = std::move(listener);
  }

 private:
  // The next frame's FLAP header, with the next sequence number, onto the
  // queue (throws std::out_of_range for more than 65535 data bytes).
  void AppendFlapHeader(std::uint8_t channel, std::size_t length);
  // The header with the next sequence number over the 6 queued bytes at `at`.
  void WriteFlapHeader(std::size_t at, std::uint8_t channel, std::size_t length);
  void AppendSnacHeader(codec::SnacId id, std::uint32_t requestId, std::uint16_t flags);
  // SendSnacBuilt's frame, the body already appended at `start`: header
  // filled in and the write scheduled, or the frame taken back.
  void FinishBuiltSnac(std::size_t start);
  void Begin();  // after the TLS handshake, if any
  template <class Done>
  void ReadSome(boost::asio::mutable_buffer buffer, Done&& done);
  template <class Done>
  void WriteAll(boost::asio::const_buffer buffer, Done&& done);
  void ReadMore();
  // Hands every whole frame in the input buffer to the handler.
  void Deliver();
  void WriteNext();
  // Starts a write of what is queued from the run loop, unless one is under
  // way or already scheduled.
  void ScheduleWrite();
  void DrainThenClose();
  void Shutdown();

  boost::asio::ip::tcp::socket socket_;
  std::shared_ptr<net::TlsChannel> tls_;
  bool handshakeDone_ = false;
  std::unique_ptr<Handler> handler_;
  std::function<void(Connection&)> closeListener_;
  // Bytes read and not yet delivered start at inHead_; a read appends at
  // inTail_.  The buffer starts small and grows to the largest frame seen,
  // and further while reads fill it (up to 256 KiB).
  std::string in_;
  std::size_t inHead_ = 0;
  std::size_t inTail_ = 0;
  // Frames queued since the write under way started, and that write's bytes.
  std::string pending_;
  std::string inFlight_;
  Limits limits_;
  boost::asio::steady_timer signOnTimer_;
  bool signedOn_ = false;
  bool writing_ = false;
  bool writeScheduled_ = false;
  bool open_ = false;
  bool closing_ = false;
  bool drainOnClose_ = false;  // CloseWithin: read and drop input until the client closes
  std::string drain_;
  bool closedReported_ = false;
  std::uint16_t sequence_ = 0;
  std::string accountKey_;
  std::uint16_t family_ = 0;
  std::string cookieData_;
  std::any state_;
};

template <class Build>
void Connection::SendSnacBuilt(codec::SnacId id, std::uint32_t requestId, std::uint16_t flags, Build&& build) {
  if (!open_ || closing_) {
    thread_local std::string scratch;
    scratch.clear();
    build(scratch);
    return;
  }
  const std::size_t start = pending_.size();
  pending_.append(codec::kFlapHeaderSize, '\0');  // filled in once the length is known
  AppendSnacHeader(id, requestId, flags);
  try {
    build(pending_);
  } catch (...) {
    pending_.resize(start);
    throw;
  }
  FinishBuiltSnac(start);
}

}  // namespace tolvane::testserver
