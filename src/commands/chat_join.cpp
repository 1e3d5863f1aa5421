// Joining a room takes two service connections in a row.  The chat
// navigation connection (request record "chat", data "room:exchange") is
// asked for its rights; the rights reply (0D,09) triggers the create-room
// command and the record becomes "chat_2"; the creation reply (0D,09 again)
// names the room, and the room's own service is asked for on the main
// connection with the cookie from that reply.  The next index's record
// becomes "chat_join": when that connection is set up the room is joined.
#include "codec/names.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "commands/chat_handlers.hpp"
#include "commands/chat_packets.hpp"
#include "control/instance.hpp"
#include "dispatch/handler_table.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::commands {
namespace {

using detail::Instance;

struct JoinData {
  std::string room;
  std::string exchangeText;
};

// The record data of a join: room name, ":", exchange in decimal, split at
// the first ":".
JoinData SplitJoinData(const std::string& data) {
  const std::size_t colon = data.find(':');
  if (colon == std::string::npos) return {data, {}};
  return {data.substr(0, colon), data.substr(colon + 1)};
}

// A room name that holds ":" leaves text here that is no number; that ends
// the join (the frame's handling stops at the throw).
int ReadExchange(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end)
    throw std::invalid_argument("chat exchange is not a number: " + std::string(text));
  return value;
}

// The room a creation reply names: TLV 0x0004 of the reply holds exchange,
// cookie (one length byte), instance, detail level, TLV count and that many
// TLVs.  Real servers make up cookies of their own ("4-0-Lobby"), so this is
// the only cookie the room service accepts.  No such TLV: nullopt.  A block
// cut short throws, so a broken reply asks for no room at all.
std::optional<ChatRoomRef> ReadCreatedRoom(std::string_view body) {
  const std::optional<std::string_view> info = codec::TlvChain::Read(body, codec::TlvRule::kLenient).Find(0x0004);
  if (!info) return std::nullopt;
  codec::ByteReader r(*info);
  ChatRoomRef room;
  room.exchange = r.U16();
  room.cookie = std::string(r.ByteLenString());
  room.instance = r.U16();
  r.U8();  // detail level
  const std::size_t count = r.U16();
  codec::TlvChain::Read(r, codec::TlvRule::kStrict, count);  // name, flags, limits...: not needed
  return room;
}

// 01,07 on the chat navigation connection, after the rate acknowledgement.
void OnNavigationReady(Instance& inst, int index) { net::SendPacket(inst, index, 2, ChatNavRightsRequest()); }

// 0D,09: the rights reply (record "chat") or the creation reply ("chat_2").
void OnNavigationInfo(Instance& inst, int index, const codec::SnacView& snac) {
  dispatch::ServiceRequest& record = inst.requests.At(index);
  const std::string kind = codec::NormalizeName(record.kind);
  if (kind == "chat") {
    const JoinData join = SplitJoinData(record.data);
    net::SendPacket(inst, index, 2, ChatNavClientReady());
    const int exchange = ReadExchange(join.exchangeText);
    net::SendPacket(inst, index, 2, CreateRoomCommand(join.room, exchange));
    record.kind = "chat_2";
  } else if (kind == "chat_2") {
    const JoinData join = SplitJoinData(record.data);
    const int exchange = ReadExchange(join.exchangeText);
    const ChatRoomRef room =
        ReadCreatedRoom(snac.body).value_or(ChatRoomRef{exchange, RoomCookieText(exchange, join.room), 0});
    net::SendPacket(inst, net::kMainIndex, 2, RoomServiceRequest(room));
    // The room connection will open at the next index; its record keeps the
    // cookie the room was asked for by.
    dispatch::ServiceRequest& next = inst.requests.At(index + 1);
    next.kind = "chat_join";
    next.data = room.cookie;
    next.index = index + 1;
  }
}

// 01,07 on the room connection, after the rate acknowledgement and the
// client ready.  The room is the one the navigation record one index below
// was made for.
void OnRoomReady(Instance& inst, int index) {
  const JoinData join = SplitJoinData(inst.requests.At(index - 1).data);
  const int exchange = ReadExchange(join.exchangeText);
  std::string cookie = inst.requests.At(index).data;
  // The host sees the previous room as the last one while it handles this.
  inst.Events().ChatJoined(join.room, exchange, index);
  inst.chat.lastChatId = index;
  inst.chat.Record(join.room, index, std::move(cookie));
}

}  // namespace

void RegisterChatJoinHandlers(dispatch::HandlerTable& table) {
  table.AddServiceAction("chat", OnNavigationReady);
  table.AddServiceAction("chat_join", OnRoomReady);
  table.Add(dispatch::ConnectionClass::Service, kChatNavigationFamily, 0x0009, OnNavigationInfo);
}

}  // namespace tolvane::commands
