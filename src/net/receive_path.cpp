/*
 * Takes whole FLAP frames off a socket by their length field and passes them on one at a time, for
 * callers that use std::function.
 */
#include "net/receive_path.hpp"

#include "codec/bytes.hpp"

#include <tolvane/sockets.hpp>

namespace tolvane::net {

void ExtractFlapFrames(const std::function<Socket*()>& socket, std::size_t total, std::string& frame,
                       const std::function<void(std::string&)>& deliver) {
  std::size_t remaining = total;
  while (remaining > 0) {
    // Asked for again before each frame, since deliver may have removed the socket.
    Socket* s = socket();
    if (s == nullptr) return;
    const std::optional<std::string_view> view = s->BufferedView();
    std::size_t frameSize = 0;
    if (view) {
      if (view->size() < 6) return;
      // Length bytes 0x01 0x02 give 258, plus the 6-byte header 264.
      frameSize = (static_cast<std::size_t>(static_cast<unsigned char>((*view)[4])) << 8 |
                   static_cast<unsigned char>((*view)[5])) + 6;
      // Nothing is consumed for an incomplete frame.
      if (remaining < frameSize || view->size() < frameSize) return;
      frame.assign(view->data(), frameSize);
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
