// Chat navigation (family 0x000D), reached by 01,04 for that family: the
// exchanges this server offers, room creation (or lookup, when a room of
// that name already exists on that exchange) and room descriptions.
//
//   0D,02 rights request  -> 0D,09 TLV 0x0002 (rooms a user may join at once),
//                            one TLV 0x0003 per exchange
//   0D,03 exchange info   -> 0D,09 the same, for one exchange (0: all)
//   0D,04 room info       -> 0D,09 TLV 0x0004 room, or 0D,01 "no match"
//   0D,08 create room     -> 0D,09 TLV 0x0004 room
//
// Every reply is in the layout real servers use, TLV order included.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/chat_rooms.hpp"
#include "testserver/registry.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include <string>

namespace tolvane::testserver {
namespace {


// Error codes of 0D,01.
constexpr std::uint16_t kErrorDenied = 0x000D;     // exchange not offered, name too long, room full
constexpr std::uint16_t kErrorFormat = 0x000E;     // not a creation, no room name
constexpr std::uint16_t kErrorNoMatch = 0x0014;    // no such room

// Value of TLV 0x0003: exchange, TLV count, TLVs.
std::string ExchangeInfo(std::uint16_t exchange) {
  std::string tlvs;
  tlvs += codec::MakeTLV(0x0003, codec::Byte(chat::kMaxJoinedRooms));
  tlvs += codec::MakeTLV(0x0002, codec::IntToWord(0x0010));  // exchange class
  tlvs += codec::MakeTLV(0x0004, codec::IntToWord(chat::kMaxRoomNameLength));
  tlvs += codec::MakeTLV(0x00C9, codec::IntToWord(chat::kRoomFlags));
  tlvs += codec::MakeTLV(0x00D5, codec::Byte(chat::kCreatePermission));
  tlvs += codec::MakeTLV(0x00D6, chat::kCharset);
  tlvs += codec::MakeTLV(0x00D7, chat::kLanguage);
  tlvs += codec::MakeTLV(0x00D8, chat::kCharset);
  tlvs += codec::MakeTLV(0x00D9, chat::kLanguage);
  constexpr int kTlvCount = 9;
  return codec::IntToWord(exchange) + codec::IntToWord(kTlvCount) + tlvs;
}

// 0D,09 body describing one exchange, or all of them for 0.
std::string ExchangeReply(std::uint16_t which) {
  std::string body = codec::MakeTLV(0x0002, codec::Byte(chat::kMaxJoinedRooms));
  for (std::uint16_t exchange : chat::kExchanges) {
    if (which == 0 || which == exchange) body += codec::MakeTLV(0x0003, ExchangeInfo(exchange));
  }
  return body;
}

std::string RoomReply(const ChatRoom& room) { return codec::MakeTLV(0x0004, room.InfoBlock()); }

void Rights(SnacContext& c) { c.Reply(snac::kChatNavInfo, ExchangeReply(0)); }

void ExchangeInfoRequest(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  std::uint16_t exchange = r.U16();
  if (exchange != 0 && !chat::IsExchange(exchange)) {
    c.ReplyError(kErrorNoMatch);
    return;
  }
  c.Reply(snac::kChatNavInfo, ExchangeReply(exchange));
}

void RoomInfoRequest(SnacContext& c) {
  // Exchange, cookie, instance, detail level.
  codec::ByteReader r(c.snac.body);
  RoomKey key;
  key.exchange = r.U16();
  key.cookie = std::string(r.ByteLenString());
  key.instance = r.U16();
  r.U8();
  ChatRoom* room = ChatRooms::Of(c.world).Find(key);
  if (room == nullptr) {
    c.ReplyError(kErrorNoMatch);
    return;
  }
  c.Reply(snac::kChatNavInfo, RoomReply(*room));
}

void CreateRoom(SnacContext& c) {
  // Exchange, cookie "create", instance, detail level, TLV count, TLVs
  // (0x00D3 room name, 0x00D6 charset, 0x00D7 language).
  codec::ByteReader r(c.snac.body);
  std::uint16_t exchange = r.U16();
  std::string_view cookie = r.ByteLenString();
  r.U16();  // instance: the server picks it
  r.U8();   // detail level
  std::uint16_t count = r.U16();
  codec::TlvChain tlvs = codec::TlvChain::Read(r, codec::TlvRule::kStrict, count);
  auto name = tlvs.Find(0x00D3);
  if (cookie != "create" || !name || name->empty()) {
    c.ReplyError(kErrorFormat);
    return;
  }
  if (!chat::IsExchange(exchange) || name->size() > chat::kMaxRoomNameLength ||
      c.session == nullptr) {
    c.ReplyError(kErrorDenied);
    return;
  }
  ChatRooms& rooms = ChatRooms::Of(c.world);
  if (const ChatRoom* existing = rooms.FindByName(exchange, *name);
      existing != nullptr && existing->IsFullFor(c.session->Key())) {
    c.ReplyError(kErrorDenied);  // every place of the room is taken
    return;
  }
  ChatRoom& room = rooms.Open(exchange, *name, c.world.Now(), c.session->Key());
  c.Reply(snac::kChatNavInfo, RoomReply(room));
}

}  // namespace

void RegisterChatNavigationService(Registry& registry) {
  ServiceFamily nav;
  nav.family = codec::family::kChatNav;
  nav.families = {codec::family::kChatNav, codec::family::kGeneric};  // the order of real servers' 01,03
  nav.On(snac::kChatNavRightsRequest, Rights);
  nav.On(snac::kExchangeInfoRequest, ExchangeInfoRequest);
  nav.On(snac::kChatRoomInfoRequest, RoomInfoRequest);
  nav.On(snac::kCreateRoom, CreateRoom);
  registry.AddService(std::move(nav));
}

}  // namespace tolvane::testserver
