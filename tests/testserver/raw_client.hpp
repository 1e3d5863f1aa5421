// A tiny OSCAR client for driving the loopback server over real TCP: FLAP
// frames in and out, built and read with the codec only (not the engine),
// so the tests see exactly what the server puts on the wire.  Frames are
// read as they come and queued.  Every wait is bounded by a deadline, so a
// server that stays silent fails a test instead of hanging it.
//
// Two ways to wait for a SNAC: WaitSnac takes the frames in order and keeps
// the ones it passes over in Skipped(); PickSnac takes the first match out
// of the queue and leaves every other frame queued, in order.
#pragma once

#include "codec/snac.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver::testing {

inline constexpr std::chrono::milliseconds kWait{5000};

struct Frame {
  std::uint8_t channel = 0;
  std::uint16_t sequence = 0;
  std::string data;  // after the FLAP header
  // Only "*", channel and sequence number came, then the close (no length
  // word): how the newest servers end a session that did not ask why.
  bool headerOnly = false;

  // A channel-2 frame long enough for a SNAC header.
  bool HasSnac() const { return channel == 2 && data.size() >= codec::kSnacHeaderSize; }
  bool IsSnac(codec::SnacId id) const;
  // Throws std::out_of_range when data is no SNAC.
  codec::SnacView Snac() const { return codec::ParseSnac(data); }
  std::string Body() const { return std::string(Snac().body); }
};

// A SNAC with bytes of its own, as PickSnac and QueuedSnacs give it.
struct ReceivedSnac {
  std::uint16_t family = 0;
  std::uint16_t subtype = 0;
  std::uint32_t requestId = 0;
  std::string body;

  codec::SnacId Id() const { return {family, subtype}; }
};

class RawClient {
 public:
  RawClient();
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connect(const std::string& host, std::uint16_t port);
  // While an object lives, every client connects with TLS: the server's
  // certificate verified against caFile and the host connected to (a
  // failed handshake is a failed Connect).  For the TLS runs of the server.
  class TlsForNewClients {
   public:
    explicit TlsForNewClients(std::string caFile);
    ~TlsForNewClients();
    TlsForNewClients(const TlsForNewClients&) = delete;
    TlsForNewClients& operator=(const TlsForNewClients&) = delete;
  };
  bool Secure() const { return tls_ != nullptr; }
  // "host:port" as written in authorization replies and redirects ("[v6]:port"
  // for an IPv6 address).
  bool Connect(const std::string& hostPort);

  // Each true once the bytes are written.  The server does not check the
  // client's sequence numbers.
  bool SendFrame(std::uint8_t channel, std::string_view data);
  bool SendRaw(std::string_view bytes);
  bool SendSnac(codec::SnacId id, std::string_view body, std::uint32_t requestId = 0);

  // The next frame, or nullopt when none came in time (or the peer closed).
  std::optional<Frame> Next(std::chrono::milliseconds wait = kWait);
  // The next SNAC of that command; frames before it are kept in Skipped().
  std::optional<Frame> WaitSnac(codec::SnacId id, std::chrono::milliseconds wait = kWait);
  // Every frame that arrives until none has come for `quiet`.
  std::vector<Frame> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  std::vector<Frame>& Skipped() { return skipped_; }

  // The first SNAC of that command received and not taken yet; frames of
  // other kinds stay queued, in order.
  std::optional<ReceivedSnac> PickSnac(codec::SnacId id);
  // The SNACs received and not taken yet, in order, without waiting.
  std::vector<ReceivedSnac> QueuedSnacs() const;
  // Forgets what was received and not taken yet.
  void DropQueued() { frames_.clear(); }
  // A round trip: 01,06 -> 01,07.  Everything the server sent on this
  // connection before answering is queued once it returns true.
  bool Sync();

  // Whether the server closed the connection within the wait; the frames
  // not taken by then go to Skipped().
  bool WaitClosed(std::chrono::milliseconds wait = kWait);
  // Half-closes and waits for the server to close its side (by then it
  // has handled the close).
  bool Leave();
  bool Closed() const { return closed_; }
  void Close();

 private:
  template <class Pred>
  bool RunUntil(Pred done, std::chrono::milliseconds wait = kWait);
  void ReadHeader();
  // Waits for a queued SNAC that matches and takes it out of the queue.
  template <class Match>
  std::optional<ReceivedSnac> TakeQueued(Match match);

  template <class Buffers, class Done>
  void Read(const Buffers& buffers, Done&& done);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::unique_ptr<boost::asio::ssl::context> tlsContext_;
  std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> tls_;
  std::string header_;
  std::string body_;
  std::deque<Frame> frames_;
  std::vector<Frame> skipped_;
  std::uint16_t sequence_ = 0x0100;
  bool closed_ = false;
};

}  // namespace tolvane::testserver::testing
