// 04,07: cookie, channel, the sender's user info block, then the message's
// TLVs.  The block is skipped by its TLV count (a status TLV may hold four
// zero bytes), and the text is read from the message block's fragments.
// IncomingIM carries it in the text mode, IncomingMessage also its plain
// text, its charset and the message's flags.
#include "codec/charset.hpp"
#include "codec/fragments.hpp"
#include "codec/html.hpp"
#include "codec/reader.hpp"
#include "messaging/handlers.hpp"
#include "messaging/messaging_packets.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::messaging {
namespace {

struct MessageFlags {
  bool autoResponse = false;
  bool typingWanted = false;
  std::uint32_t serverTime = 0;  // seconds since 1970; 0: none
};

}  // namespace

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
  // The message TLVs: the first message block, and the flags around it.
  std::optional<std::string_view> block;
  MessageFlags flags;
  while (left(p) >= 4) {
    const std::size_t length = std::min<std::size_t>(codec::LoadWord(p + 2), left(p) - 4);
    switch (codec::LoadWord(p)) {
      case kTlvMessageBlock:
        if (!block) block = std::string_view(p + 4, length);
        break;
      case kTlvAutoResponse: flags.autoResponse = true; break;
      case kTlvTypingWanted: flags.typingWanted = true; break;
      case kTlvServerTime:
        if (length >= 4) flags.serverTime = codec::ByteReader(std::string_view(p + 4, 4)).U32();
        break;
      default: break;
    }
    p += 4 + length;
  }
  if (!block) return;

  // The text: in the Bytes mode the first message fragment as it is; in the
  // Utf8 mode every message fragment decoded by its own charset, one after
  // the other.  The charset reported is the first fragment's.
  core::EventSink::Text text = ctx.events.Borrow();
  std::uint16_t charset = codec::kCharsetAscii;
  const bool bytes = ctx.settings.textEncoding == TextEncoding::Bytes;
  bool first = true;
  const std::size_t fragments = codec::ForEachMessageText(
      *block,
      [&](std::uint16_t word, std::string_view fragment) {
        if (bytes) {
          charset = word;
          text->assign(fragment.data(), fragment.size());
          return;
        }
        if (first) charset = word;
        first = false;
        codec::DecodeTextAppend(fragment, word, *text);
      },
      bytes);
  if (fragments == 0) return;
  const std::string senderName(name);
  ctx.events->IncomingIM(senderName, *text);
  core::EventSink::Text plain = ctx.events.Borrow();
  codec::AppendPlainText(*text, *plain);
  ctx.events->IncomingMessage(senderName, *plain, *text, charset, flags.autoResponse, flags.typingWanted,
                              static_cast<std::int32_t>(flags.serverTime));
}

}  // namespace tolvane::messaging
