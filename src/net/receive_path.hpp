// Bytes arriving on a connection: whole FLAP frames for the server
// connections, raw chunks for the peer and file-transfer connections.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tolvane {
class Socket;
}
namespace tolvane::detail {
struct Instance;
}

namespace tolvane::net {

// Takes whole FLAP frames off the socket, one at a time in arrival order,
// counting against total (the bytes the notification reported), and hands
// each to deliver inside its own guard: a frame whose handling throws is
// dropped and the next one goes on.  A frame is cut by its length field
// alone; an incomplete frame stays buffered for the next notification.
// Stops when the socket goes away during a delivery.
void ExtractFlapFrames(const std::function<Socket*()>& socket, std::size_t total,
                       const std::function<void(std::string)>& deliver);

// The data-arrival notification of the socket array.
void OnDataArrival(detail::Instance& inst, int index, std::size_t total);

}  // namespace tolvane::net
