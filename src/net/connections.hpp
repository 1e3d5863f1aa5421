// The numbered connections of one instance: the socket array and its FLAP
// sequence numbers.  Everything that goes out goes through here (FLAP frames
// with the slot's next number, raw bytes, connects, closes); everything the
// sockets report comes in here and goes upward through one Upstream: whole
// frames of the server connections, raw pieces of the others, and the other
// notifications.  Each notification, frame and piece runs inside its own
// guard (net/guard.hpp).
#pragma once

#include "net/connection_table.hpp"
#include "net/pacer.hpp"
#include "net/upstream.hpp"

#include <tolvane/sockets.hpp>

#include <array>
#include <vector>
#include <chrono>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::net {

class Connections final : private SocketListener {
 public:
  // Installs itself as the listener of sockets; upstream must outlive it.
  Connections(std::unique_ptr<SocketArray> sockets, Upstream& upstream);
  ~Connections() override;
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // One FLAP frame with the slot's next sequence number, in one send;
  // reports OnDataDropped(index, data) instead when the socket is not
  // connected.  Throws for an index without a socket, a channel outside
  // 0..255 or more than 65535 data bytes.
  // A SNAC (channel 2) on a connection with rate classes is paced: it
  // leaves at once when its class allows it and nothing waits before it,
  // and is queued otherwise (sent later, in order, from a timer; its
  // sequence number is taken when it leaves).  A SNAC that would make the
  // queue longer than MaxQueuedSnacs throws std::length_error and nothing
  // is sent.  Frames of other channels never wait.
  // While the connection is held (see Hold), a SNAC waits in the held queue
  // instead, whatever the socket's state.
  void SendPacket(int index, int channel, std::string_view data);
  // SendPacket past a hold: a frame of the connection's own set-up.
  void SendSetupPacket(int index, int channel, std::string_view data);
  // Raw bytes on a connection (peer protocols), or OnDataDropped.
  void SendRaw(int index, const std::string& bytes);
  void SendRaw(int index, std::string&& bytes);  // the socket takes the bytes over
  // n bytes of storage to fill and give to SendRaw (see Socket::SendBuffer).
  std::string SendBuffer(int index, std::size_t n);
  // Sends the closing frame (or reports it dropped), closes the socket and
  // removes the slot (above 1).  Each step is attempted; a failure is
  // reported as a Diagnostic.  Nothing happens where no socket exists.
  void Kill(int index) noexcept;
  // Kill once every SNAC waiting on index has left (at once when none
  // waits): what was sent before the close is not lost to the pacing.
  void KillWhenSent(int index) noexcept;
  // Kill for every index from 0 to the highest, then closes the icon socket.
  void KillAll() noexcept;

  // Closes the socket at index (creating it first where none exists) and
  // connects it; completion comes as OnConnected.  owner is recorded with
  // the slot (see OwnerOf); null: a server connection.
  void Connect(int index, const std::string& host, std::uint16_t port, const void* owner = nullptr);
  // The same with connect options (TLS, proxy, time-out, keep-alive; see
  // Socket::Connect).
  void Connect(int index, const std::string& host, std::uint16_t port, const ConnectOptions& options,
               const void* owner = nullptr);
  // Closes the socket at index, if there is one.
  void Close(int index);
  // Closes the socket at index and removes its slot (above 1), sending
  // nothing: the end of a peer connection.  Nothing happens where no socket
  // exists.
  void Discard(int index);
  // Closes the socket at index (creating it first where none exists) and
  // listens on port (0: any free port).  The port bound, or nullopt when the
  // socket could not listen there (the port is taken).
  std::optional<std::uint16_t> Listen(int index, std::uint16_t port, const void* owner = nullptr);
  // The socket at index (created where none exists) takes the incoming
  // connection of that request.
  void Accept(int index, RequestId request, const void* owner = nullptr);
  // Who the connection at index belongs to, as the layer above named it when
  // it connected, listened on or accepted it; null where it named none (a
  // server connection) or the slot is gone.  Opaque to this layer: the
  // engine's router (core/owners.hpp) reads it.
  const void* OwnerOf(int index) const;
  // Read buffering of the socket at index (Socket::SetReadBuffering), if
  // there is one.
  void SetReadBuffering(int index, std::size_t readSize, std::size_t pauseAt);

  // The icon web socket: connect (closing it first), send raw bytes, close,
  // and the host text of its last connect.
  void ConnectIcon(const std::string& host, std::uint16_t port);
  void ConnectIcon(const std::string& host, std::uint16_t port, const ConnectOptions& options);
  void SendIcon(const std::string& bytes);
  void CloseIcon();
  std::string IconRemoteHost() const;

  // The index the next new connection takes: one above the highest socket.
  int NextIndex() const;
  bool IsConnected(int index) const;
  // Closed where no socket exists.
  SocketState StateOf(int index) const;
  // The socket's Socket::LocalAddress; empty where no socket exists.
  std::string LocalAddressOf(int index) const;

  // The array's clock and timers (tolvane/sockets.hpp).  The timer's step
  // runs inside a guard that reports a failure under index, source "timer".
  std::chrono::milliseconds Now() const;
  TimerId StartTimer(int index, std::chrono::milliseconds delay, std::function<void()> step);
  void CancelTimer(TimerId id) noexcept;

  // Every sequence number back to 0, no service asked for, nothing held and
  // no rate classes on any connection (what was queued or held is reported
  // as unsent): sign-off.
  void Reset() noexcept;

  // --- pacing ----------------------------------------------------------------
  // The rate classes of the server connection at index (its 01,07 reply);
  // from then on its SNACs are paced.  Replaces an earlier table.  The
  // table is forgotten when the connection is closed, killed, discarded,
  // connected again or closed by the server, or on Reset.
  void SetRateClasses(int index, std::span<const RateClassLevels> classes,
                      std::span<const RateClassMember> members);
  // A 01,0A on that connection (ignored without a table); what waits is
  // looked at again at once.
  void UpdateRateClass(int index, RateNotice code, const RateClassLevels& levels);
  // The SNACs waiting on that connection (0 where none or no connection).
  std::size_t QueuedSnacs(int index) const;
  // The SNACs (channel-2 frames) that have left the connection at index so
  // far, paced or not: a count that only grows (never reset, not even by
  // Reset or a new connection at the index), to learn that a SNAC queued
  // behind others has left.  0 where none ever left.
  std::uint64_t SentSnacs(int index) const;
  // The connection's pacer, null without a table (to read levels).
  const Pacer* PacerOf(int index) const;
  // Enforcement (on by default).  Off: every SNAC leaves at once, at the
  // cost of one test, and nothing is counted (the levels stay where they
  // were); turning it off sends what waits, in order.
  void SetPacing(bool enforce);
  bool Pacing() const { return enforce_; }
  // The bound of each connection's queue (1,000 by default).
  void SetMaxQueuedSnacs(std::size_t max) { maxQueued_ = max; }
  std::size_t MaxQueuedSnacs() const { return maxQueued_; }

  // --- holding ---------------------------------------------------------------
  // While a connection is held (a new session is being set up on it), every
  // SNAC sent on it but those of SendSetupPacket waits in a queue of its own,
  // in order, whatever the socket's state, bounded as the pacing queue is
  // (std::length_error).  Holding an index already held changes nothing.
  void Hold(int index);
  bool IsHeld(int index) const;
  // The SNACs waiting in the held queue (0 where none is held).
  std::size_t HeldSnacs(int index) const;
  // Puts SNACs (FLAP data, in order) back at the head of a held queue: what
  // waited in the pacing queue when the connection went.  Ignored where the
  // index is not held.
  void HoldBack(int index, std::vector<std::string>&& snacs);
  // Ends the hold and hands back what waited, in order, unsent.
  std::vector<std::string> TakeHeld(int index);
  // Ends the hold; what waited is reported through OnUnsent.
  void DropHeld(int index) noexcept;

  // --- keep-alive ------------------------------------------------------------
  // Every server connection (Frames traffic) that has sent nothing for at
  // least that long sends an empty channel-5 frame.  Zero (the default)
  // turns it off.  A send only sets a flag (no clock reading); one timer
  // per connected server connection, started when it connects (or here),
  // looks every tenth of the time, so the frame leaves between that long
  // and a tenth more after the last send.
  void SetKeepAlive(std::chrono::milliseconds idle);
  std::chrono::milliseconds KeepAlive() const { return keepAlive_; }

  // Reports something dropped or left undone as a Diagnostic (net/guard.hpp).
  void Report(int index, const char* source, std::string reason) noexcept;

  // The services asked for on the main connection (01,04) and not given yet:
  // each ask lets one redirect (01,05) for that family be followed.
  // fallback, when not empty, is the request to send once in place of this
  // one should the server refuse it (TakeRefusedAsk).
  void NoteServiceAsked(std::uint16_t family, std::string fallback = {});
  // Takes one ask for family (any family when none is named), and the
  // oldest fallback of that family with it; false when none is waiting.
  bool TakeServiceAsk(std::optional<std::uint16_t> family);
  // The server refused a request with this request id (its 01,01 carries
  // it): the fallback of the oldest ask whose fallback has that id, now
  // taken (the ask itself stays); nullopt when none has.
  std::optional<std::string> TakeRefusedAsk(std::uint32_t requestId);
  void ClearServiceAsks() noexcept {
    serviceAsks_.clear();
    fallbacks_.clear();
  }
  // The most fallbacks kept; the oldest goes beyond it.
  static constexpr std::size_t kMaxFallbacks = 64;
  // Paused: arrivals are left in the socket buffers (between two frames).
  // Unpausing delivers what every socket holds, as if it had just arrived.
  void PauseReading(bool paused);
  bool ReadingPaused() const { return paused_; }

 private:
  // Array only: null outside 0..1000 and where none exists.
  Socket* Slot(int index) const { return sockets_->At(index); }
  Socket* Receiving(int index);   // the same, and the icon socket for kIconSocketIndex

  void OnDataArrival(int index, std::size_t total) override;
  void OnConnect(int index) override;
  void OnConnectionRequest(int index, RequestId request) override;
  void OnClose(int index) override;
  void OnSendProgress(int index, std::size_t sent, std::size_t remaining) override;
  void OnError(int index, int number, const std::string& description) override;

  void SetOwner(int index, const void* owner);

  // The pacing of one server connection: its classes, its queue of SNACs
  // (FLAP data) and the timer that sends the head.
  struct Paced {
    struct Waiting {
      std::string data;
      codec::SnacId command;
    };
    Pacer pacer;
    std::deque<Waiting> queue;
    TimerId timer = 0;
    bool killWhenSent = false;  // KillWhenSent: Kill once the queue is empty
  };
  // Per slot: when the connection last sent (kept while keep-alive is on)
  // and its keep-alive timer.
  struct Idle {
    std::chrono::milliseconds active{0};  // last seen sending (a tick's time)
    bool sent = false;                    // sent since that tick
    TimerId timer = 0;
  };

  // The FLAP frame itself, with the next sequence number.
  void Frame(int index, Socket& s, int channel, std::string_view data);
  // False: the SNAC waits in the queue (or threw).
  bool Admit(int index, Paced& p, std::string_view data);
  // Sends what may leave from the head of the queue; arms the timer for the
  // rest.
  void Drain(int index);
  void ArmPacing(int index, Paced& p, std::chrono::milliseconds now);
  // Empties the queue (reported through OnUnsent), cancels its timer and
  // forgets the classes; stops the keep-alive timer.
  void ForgetPacing(int index) noexcept;
  std::chrono::milliseconds KeepAliveTick() const;
  void StartKeepAlive(int index);
  void ArmKeepAlive(int index);
  void KeepAliveStep(int index);
  void StopKeepAlive(int index) noexcept;

  std::unique_ptr<SocketArray> sockets_;
  Upstream& upstream_;
  std::map<int, const void*> owners_;  // by index, for the slots that have an owner
  ConnectionTable sequence_;
  std::map<std::uint16_t, std::size_t> serviceAsks_;  // family -> asks waiting
  std::deque<std::pair<std::uint16_t, std::string>> fallbacks_;  // family, fallback; oldest first
  bool paused_ = false;
  std::string frameBuffer_;  // the frame being handled, its storage reused
  std::string sendBuffer_;   // the frame being sent, its storage reused
  bool receiving_ = false;   // frameBuffer_ is in use
  // By index, grown only as far as the highest connection that was paced
  // or kept alive (an instance's tables stay small).
  std::vector<std::unique_ptr<Paced>> paced_;
  std::vector<Idle> idle_;
  // SentSnacs by index, grown only as far as the highest connection that
  // sent a SNAC.
  std::vector<std::uint64_t> sent_;
  Paced* PacedAt(int index) const {
    return static_cast<std::size_t>(index) < paced_.size() ? paced_[static_cast<std::size_t>(index)].get() : nullptr;
  }
  Idle* IdleAt(int index) {
    return static_cast<std::size_t>(index) < idle_.size() ? &idle_[static_cast<std::size_t>(index)] : nullptr;
  }
  std::map<int, std::deque<std::string>> held_;  // the held indices and their SNACs (FLAP data)
  bool enforce_ = true;
  std::size_t maxQueued_ = 1000;
  std::chrono::milliseconds keepAlive_{0};
};

}  // namespace tolvane::net
