// 04,07: cookie, channel, the sender's user info block, then the message's
// TLVs.  The block is skipped by its TLV count (a status TLV may hold four
// zero bytes), and the text is read from the message block's fragments.
#include "codec/fragments.hpp"
#include "codec/reader.hpp"
#include "dispatch/presence_handlers.hpp"
#include "peer/rendezvous_incoming.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::dispatch {

void OnIncomingMessage(const peer::RendezvousContext& ctx, int index, const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  r.Skip(8);  // message cookie
  const std::uint16_t channel = r.U16();
  if (channel == 2) {
    peer::OnRendezvousMessage(ctx, snac);
    return;
  }
  if (channel != 1) return;
  OnInstantMessage(ReportContext{ctx.peer.events}, index, snac);
}

void OnInstantMessage(const ReportContext& ctx, int, const codec::SnacView& snac) {
  // Some servers send a sender block of the screen name alone, without the
  // warning level and TLV count: when the counted TLVs would overrun the
  // SNAC, the message TLVs start right after the name.  One walk over the
  // bytes: the block's TLVs are only stepped over, and the message TLVs are
  // walked until the first 0x0002.
  const std::string_view rest = snac.body.substr(std::min<std::size_t>(snac.body.size(), 10));
  const auto word = [&rest](std::size_t at) -> std::size_t { return codec::LoadWord(rest.data() + at); };
  std::string_view name;
  std::size_t pos = 0;
  bool whole = false;
  if (!rest.empty()) {
    const std::size_t nameLength = static_cast<unsigned char>(rest[0]);
    if (rest.size() >= 1 + nameLength + 4) {
      name = rest.substr(1, nameLength);
      std::size_t count = word(1 + nameLength + 2);
      pos = 1 + nameLength + 4;
      whole = true;
      for (; count > 0; --count) {
        if (rest.size() - pos < 4 || rest.size() - pos - 4 < word(pos + 2)) {
          whole = false;
          break;
        }
        pos += 4 + word(pos + 2);
      }
    }
  }
  if (!whole) {
    codec::ByteReader r(rest);
    name = r.ByteLenString();  // throws when even the name is cut short
    pos = 1 + name.size();
  }
  std::optional<std::string_view> block;
  while (rest.size() - pos >= 4) {
    const std::size_t type = word(pos);
    const std::size_t length = std::min(word(pos + 2), rest.size() - pos - 4);
    if (type == 0x0002) {
      block = rest.substr(pos + 4, length);
      break;
    }
    pos += 4 + length;
  }
  if (!block) return;
  const std::optional<std::string_view> text = codec::MessageTextView(*block);
  if (!text) return;
  const std::string senderName(name);
  const std::string message(*text);
  ctx.events->IncomingIM(senderName, message);
}

}  // namespace tolvane::dispatch
