// Cutting the bytes of a server connection into whole FLAP frames.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tolvane {
class Socket;
}

namespace tolvane::net {

// Takes whole FLAP frames off the socket, one at a time in arrival order,
// counting against total (the bytes the notification reported), and hands
// each to deliver.  A frame is cut by its length field alone; an incomplete
// frame stays buffered for the next notification.  Stops when the socket
// goes away during a delivery.  deliver is expected not to throw (the
// caller guards each frame): a throw ends the extraction and leaves the
// frames behind it buffered.
// frame is the caller's buffer: each frame is copied into it (its storage
// is reused from frame to frame) and handed to deliver, which may change it.
void ExtractFlapFrames(const std::function<Socket*()>& socket, std::size_t total, std::string& frame,
                       const std::function<void(std::string&)>& deliver);

}  // namespace tolvane::net
