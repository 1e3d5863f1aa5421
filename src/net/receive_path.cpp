#include "net/receive_path.hpp"

#include "codec/bytes.hpp"

#include <tolvane/sockets.hpp>

namespace tolvane::net {

void ExtractFlapFrames(const std::function<Socket*()>& socket, std::size_t total,
                       const std::function<void(std::string)>& deliver) {
  std::size_t remaining = total;
  while (remaining > 0) {
    Socket* s = socket();
    if (s == nullptr) return;
    const std::string peeked = s->PeekData(6);
    if (peeked.size() < 6) return;
    const std::size_t frameSize = static_cast<std::size_t>(codec::WordToInt(std::string_view(peeked).substr(4, 2))) + 6;
    if (remaining < frameSize) return;
    std::string frame = s->GetData(frameSize);
    remaining -= frameSize;
    deliver(std::move(frame));
  }
}

}  // namespace tolvane::net
