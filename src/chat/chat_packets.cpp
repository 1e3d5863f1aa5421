#include "chat/chat_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/charset.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "signon/login_packets.hpp"

#include <stdexcept>

namespace tolvane::chat {

namespace snac = codec::snac;
using codec::SnacHeader;

std::string BuildChatNavRightsRequest() { return SnacHeader(snac::kChatNavRightsRequest, 0, 0x00000002); }

std::string BuildChatNavClientReady() {
  return SnacHeader(snac::kClientReady, 0, 0x00000002) +
         codec::HexToBin("00 01 00 03 00 10 07 39 00 0D 00 01 00 10 07 39");
}

std::string BuildCreateRoom(std::string_view roomName, int exchange) {
  std::string out = SnacHeader(snac::kCreateRoom, 0, 0x00000000);
  out += codec::IntToWord(exchange);
  out += codec::PrefixByteLen("create");
  out += codec::HexToBin("FF FF 01 00 03");  // instance, detail level, TLV count
  out += codec::MakeTLV(kTlvRoomCharset, "us-ascii");
  out += codec::MakeTLV(kTlvRoomName, roomName);
  out += codec::MakeTLV(kTlvRoomLanguage, "en");
  return out;
}

std::string BuildRoomServiceRequest(const ChatRoomRef& room, bool askSsl) {
  std::string value = codec::IntToWord(room.exchange);
  value += codec::PrefixByteLen(room.cookie);
  value += codec::IntToWord(room.instance);
  std::string out = SnacHeader(snac::kServiceRequest, 0, 0x00040004);
  out += codec::IntToWord(kChatFamily);
  out += codec::MakeTLV(kTlvRoom, value);
  if (askSsl) out += codec::MakeTLV(signon::kTlvSslRequest, {});
  return out;
}

std::string BuildChatMessage(std::string_view cookie, std::string_view text, std::uint16_t charset) {
  if (cookie.size() != 8) throw std::out_of_range("a message cookie has 8 bytes");
  std::string info = codec::MakeTLV(kTlvMessageCharset, codec::ChatCharsetName(charset));
  info += codec::MakeTLV(kTlvMessageLanguage, "en");
  info += codec::MakeTLV(kTlvMessageText, text);
  std::string out = SnacHeader(snac::kSendChatMessage, 0, 0x00000000);
  out.append(cookie);
  out += codec::HexToBin("00 03");  // channel 3
  out += codec::MakeTLV(kTlvPublic, {});
  out += codec::MakeTLV(kTlvReflect, {});
  out += codec::MakeTLV(kTlvMessageInfo, info);
  return out;
}

std::string RoomCookieText(int exchange, std::string_view roomName) {
  std::string out = "!aol://2719:10-";
  out += std::to_string(exchange);
  out += '-';
  out.append(roomName);
  return out;
}

}  // namespace tolvane::chat
