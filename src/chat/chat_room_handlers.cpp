// The SNACs of a joined room: occupants entering (0E,03) and leaving
// (0E,04), and the room's messages (0E,06).  The room id is the index of the
// connection they arrive on.
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "core/text_mode.hpp"
#include "chat/handlers.hpp"
#include "chat/chat_packets.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::chat {
namespace {

// The body is one user info block per occupant, back to back: real servers
// list everyone already in the room when one joins.  Every block is read
// before anything is reported, so a list cut short reports nobody.
std::vector<std::string> ReadOccupants(std::string_view body) {
  codec::ByteReader r(body);
  std::vector<std::string> names;
  while (!r.AtEnd()) names.push_back(codec::ReadUserInfo(r).screenName);
  return names;
}

void ReportOccupants(const ChatContext& ctx, int index, std::string_view body, bool inRoom) {
  for (const std::string& name : ReadOccupants(body)) ctx.events->ChatUpdate(index, name, inRoom);
}

struct RoomMessage {
  std::string sender;
  std::string text;
};

// Message cookie (8), channel word, then TLVs: 0x0003 the sender's user info
// block, 0x0001 flags, 0x0005 message information (TLVs 0x0001 text, 0x0002
// charset, 0x0003 language, in any order).  No sender: nullopt.  No text:
// empty text.  The text in the text mode: in Utf8 decoded by the charset
// the TLV names (none or an unknown one: ASCII).
std::optional<RoomMessage> ReadRoomMessage(std::string_view body, TextEncoding mode) {
  codec::ByteReader r(body);
  r.Skip(8);  // cookie
  r.U16();    // channel
  const codec::TlvChain tlvs = codec::TlvChain::Read(r.Rest(), codec::TlvRule::kLenient);
  const std::optional<std::string_view> senderInfo = tlvs.Find(kTlvSender);
  if (!senderInfo) return std::nullopt;
  RoomMessage message;
  // A block of the screen name alone (no warning level, no TLV count) is
  // read as the name.
  codec::ByteReader nameOnly(*senderInfo);
  const std::string_view name = nameOnly.ByteLenString();
  if (nameOnly.AtEnd()) {
    message.sender = std::string(name);
  } else {
    codec::ByteReader sender(*senderInfo);
    message.sender = codec::ReadUserInfo(sender).screenName;
  }
  if (const std::optional<std::string_view> info = tlvs.Find(kTlvMessageInfo)) {
    const codec::TlvChain fields = codec::TlvChain::Read(*info, codec::TlvRule::kLenient);
    message.text = core::IncomingText(mode, fields.Find(kTlvMessageText).value_or(""),
                                      codec::CharsetFromName(fields.Find(kTlvMessageCharset).value_or("")));
  }
  return message;
}

}  // namespace

void OnUsersJoined(const ChatContext& ctx, int index, const codec::SnacView& snac) {
  ReportOccupants(ctx, index, snac.body, true);
}

void OnUsersLeft(const ChatContext& ctx, int index, const codec::SnacView& snac) {
  ReportOccupants(ctx, index, snac.body, false);
}

void OnRoomMessage(const ChatContext& ctx, int index, const codec::SnacView& snac) {
  if (const std::optional<RoomMessage> m = ReadRoomMessage(snac.body, ctx.settings.textEncoding))
    ctx.events->IncomingChatMessage(index, m->sender, m->text);
}

}  // namespace tolvane::chat
