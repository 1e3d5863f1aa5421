// The numbered connections of one instance: the socket array and its FLAP
// sequence numbers.  Everything that goes out goes through here (FLAP frames
// with the slot's next number, raw bytes, connects, closes); everything the
// sockets report comes in here and goes upward through one Upstream: whole
// frames of the server connections, raw pieces of the others, and the other
// notifications.  Each notification, frame and piece runs inside its own
// guard (net/guard.hpp).
#pragma once

#include "net/connection_table.hpp"
#include "net/upstream.hpp"

#include <tolvane/sockets.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  void SendPacket(int index, int channel, std::string_view data);
  // Raw bytes on a connection (peer protocols), or OnDataDropped.
  void SendRaw(int index, const std::string& bytes);
  // Sends the closing frame (or reports it dropped), closes the socket and
  // removes the slot (above 1).  Each step is attempted; a failure is
  // reported as a Diagnostic.  Nothing happens where no socket exists.
  void Kill(int index) noexcept;
  // Kill for every index from 0 to the highest, then closes the icon socket.
  void KillAll() noexcept;

  // Closes the socket at index (creating it first where none exists) and
  // connects it; completion comes as OnConnected.
  void Connect(int index, const std::string& host, std::uint16_t port);
  // Closes the socket at index, if there is one.
  void Close(int index);
  // Closes the socket at index and removes its slot (above 1), sending
  // nothing: the end of a peer connection.  Nothing happens where no socket
  // exists.
  void Discard(int index);
  // Closes the socket at index (creating it first where none exists) and
  // listens on port (0: any free port).  The port bound, or nullopt when the
  // socket could not listen there (the port is taken).
  std::optional<std::uint16_t> Listen(int index, std::uint16_t port);
  // The socket at index (created where none exists) takes the incoming
  // connection of that request.
  void Accept(int index, RequestId request);

  // The icon web socket: connect (closing it first), send raw bytes, close,
  // and the host text of its last connect.
  void ConnectIcon(const std::string& host, std::uint16_t port);
  void SendIcon(const std::string& bytes);
  void CloseIcon();
  std::string IconRemoteHost() const;

  // The index the next new connection takes: one above the highest socket.
  int NextIndex() const;
  bool IsConnected(int index) const;
  // Closed where no socket exists.
  SocketState StateOf(int index) const;

  // The array's clock and timers (tolvane/sockets.hpp).  The timer's step
  // runs inside a guard that reports a failure under index, source "timer".
  std::chrono::milliseconds Now() const;
  TimerId StartTimer(int index, std::chrono::milliseconds delay, std::function<void()> step);
  void CancelTimer(TimerId id) noexcept;

  // Every sequence number back to 0 (sign-off).
  void Reset() noexcept;

 private:
  Socket* Slot(int index) const;  // array only: null outside 0..1000 and where none exists
  Socket* Receiving(int index);   // the same, and the icon socket for kIconSocketIndex

  void OnDataArrival(int index, std::size_t total) override;
  void OnConnect(int index) override;
  void OnConnectionRequest(int index, RequestId request) override;
  void OnClose(int index) override;
  void OnSendProgress(int index, std::size_t sent, std::size_t remaining) override;
  void OnError(int index, int number, const std::string& description) override;

  std::unique_ptr<SocketArray> sockets_;
  Upstream& upstream_;
  ConnectionTable sequence_;
};

}  // namespace tolvane::net
