// Cutting the bytes of a server connection into whole FLAP frames.
#pragma once

#include "codec/bytes.hpp"

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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
// socket() gives the socket or nullptr; deliver(std::string&) takes a frame.
template <class SocketOf, class Deliver>
void ExtractFlapFrames(SocketOf&& socket, std::size_t total, std::string& frame, Deliver&& deliver) {
  std::size_t remaining = total;
  while (remaining > 0) {
    Socket* s = socket();
    if (s == nullptr) return;
    const std::optional<std::string_view> view = s->BufferedView();
    std::size_t frameSize = 0;
    if (view) {
      if (view->size() < 6) return;
      frameSize = (static_cast<std::size_t>(static_cast<unsigned char>((*view)[4])) << 8 |
                   static_cast<unsigned char>((*view)[5])) + 6;
      if (remaining < frameSize || view->size() < frameSize) return;
      // Same-sized frames (the common case) neither fill nor check overlap.
      if (frame.size() != frameSize) frame.resize(frameSize);
      std::memcpy(frame.data(), view->data(), frameSize);
      s->Discard(frameSize);
    } else {
      const std::string peeked = s->PeekData(6);
      if (peeked.size() < 6) return;
      frameSize = static_cast<std::size_t>(codec::WordToInt(std::string_view(peeked).substr(4, 2))) + 6;
      if (remaining < frameSize) return;
      frame = s->GetData(frameSize);
    }
    remaining -= frameSize;
    deliver(frame);
  }
}

}  // namespace tolvane::net
