// 04,07: cookie, channel, the sender's user info block, then the message's
// TLVs.  The block is skipped by its TLV count (a status TLV may hold four
// zero bytes), and the text is read from the message block's fragments.
#include "codec/fragments.hpp"
#include "codec/reader.hpp"
#include "messaging/handlers.hpp"
#include "messaging/messaging_packets.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::messaging {

void OnInstantMessage(const ReportContext& ctx, int, const codec::SnacView& snac) {
  // Some servers send a sender block of the screen name alone, without the
  // warning level and TLV count: when the counted TLVs would overrun the
  // SNAC, the message TLVs start right after the name.  One walk over the
  // bytes: the block's TLVs are only stepped over, and the message TLVs are
  // walked until the first message block.  The walks step a pointer (each TLV's
  // place depends on the length before it).
  const std::string_view rest = snac.body.substr(std::min<std::size_t>(snac.body.size(), 10));
  const char* const end = rest.data() + rest.size();
  const auto left = [end](const char* p) { return static_cast<std::size_t>(end - p); };
  std::string_view name;
  const char* p = rest.data();
  bool whole = false;
  if (!rest.empty()) {
    const std::size_t nameLength = static_cast<unsigned char>(rest[0]);
    if (rest.size() >= 1 + nameLength + 4) {
      name = rest.substr(1, nameLength);
      std::size_t count = codec::LoadWord(p + 1 + nameLength + 2);
      p += 1 + nameLength + 4;
      whole = true;
      for (; count > 0; --count) {
        if (left(p) < 4) {
          whole = false;
          break;
        }
        const std::size_t length = codec::LoadWord(p + 2);
        if (left(p) - 4 < length) {
          whole = false;
          break;
        }
        p += 4 + length;
      }
    }
  }
  if (!whole) {
    codec::ByteReader r(rest);
    name = r.ByteLenString();  // throws when even the name is cut short
    p = rest.data() + 1 + name.size();
  }
  std::optional<std::string_view> block;
  while (left(p) >= 4) {
    const std::size_t length = std::min<std::size_t>(codec::LoadWord(p + 2), left(p) - 4);
    if (codec::LoadWord(p) == kTlvMessageBlock) {
      block = std::string_view(p + 4, length);
      break;
    }
    p += 4 + length;
  }
  if (!block) return;
  const std::optional<std::string_view> text = codec::MessageTextView(*block);
  if (!text) return;
  const std::string senderName(name);
  ctx.events.WithText(*text, [&](const std::string& message) { ctx.events->IncomingIM(senderName, message); });
}

}  // namespace tolvane::messaging
