// Writing FLAP frames on the numbered connections, closing them, and the
// connect / remote-close / send-progress notifications.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {
class Socket;
}
namespace tolvane::detail {
struct Instance;
}

namespace tolvane::net {

// One FLAP frame with the slot's next sequence number, in one send; raises
// DataDropped(index, data) instead when the socket is not connected.  Throws
// for an index without a socket, a channel outside 0..255 or more than 65535
// data bytes.
void SendPacket(detail::Instance& inst, int index, int channel, std::string_view data);
// Raw bytes on a connection (peer protocols), or DataDropped.
void SendRaw(detail::Instance& inst, int index, const std::string& bytes);
// Sends the closing frame, closes the socket and removes the slot (above 1).
// Never throws.
void KillConnection(detail::Instance& inst, int index);

// The index the next new connection takes: one above the highest socket.
int NextConnectionIndex(const detail::Instance& inst);
// Creates the socket at index (closed once, as a fresh socket).
Socket& CreateConnection(detail::Instance& inst, int index);
// The socket at index, or null.
Socket* SocketAt(detail::Instance& inst, int index);
bool IsConnected(detail::Instance& inst, int index);

// Notifications of the socket array.
void OnConnectCompleted(detail::Instance& inst, int index);
void OnRemoteClose(detail::Instance& inst, int index);
void OnSendProgress(detail::Instance& inst, int index, std::size_t sent, std::size_t remaining);

}  // namespace tolvane::net
