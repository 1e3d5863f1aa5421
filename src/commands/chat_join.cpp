// Joining a room takes two service connections in a row.  The chat
// navigation connection (request record "chat", data "room:exchange") is
// asked for its rights; the rights reply (0D,09) triggers the create-room
// command and the record becomes "chat_2"; the creation reply (0D,09 again)
// names the room, and the room's own service is asked for on the main
// connection with the cookie from that reply.  The next index's record
// becomes "chat_join": when that connection is set up the room is joined.
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "commands/chat_handlers.hpp"
#include "commands/chat_packets.hpp"
#include "net/connection_table.hpp"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::commands {
namespace {

using dispatch::RequestKind;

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

}  // namespace

void OnNavigationReady(const ChatContext& ctx, int index) { ctx.net.SendPacket(index, 2, ChatNavRightsRequest()); }

void OnNavigationInfo(const ChatContext& ctx, int index, const codec::SnacView& snac) {
  const RequestKind kind = ctx.requests.KindAt(index);
  if (kind == RequestKind::Chat) {
    const JoinData join = SplitJoinData(ctx.requests.DataAt(index));
    ctx.net.SendPacket(index, 2, ChatNavClientReady());
    const int exchange = ReadExchange(join.exchangeText);
    ctx.net.SendPacket(index, 2, CreateRoomCommand(join.room, exchange));
    ctx.requests.SetKind(index, RequestKind::ChatCreate);
  } else if (kind == RequestKind::ChatCreate) {
    const JoinData join = SplitJoinData(ctx.requests.DataAt(index));
    const int exchange = ReadExchange(join.exchangeText);
    const ChatRoomRef room =
        ReadCreatedRoom(snac.body).value_or(ChatRoomRef{exchange, RoomCookieText(exchange, join.room), 0});
    ctx.net.SendPacket(net::kMainIndex, 2, RoomServiceRequest(room));
    ctx.net.NoteServiceAsked(codec::family::kChat);
    // The room connection will open at the next index; its record keeps the
    // cookie the room was asked for by.
    ctx.requests.Write(index + 1, RequestKind::ChatJoin, room.cookie);
  }
}

// The room is the one the navigation record one index below was made for.
void OnRoomReady(const ChatContext& ctx, int index) {
  const JoinData join = SplitJoinData(ctx.requests.DataAt(index - 1));
  const int exchange = ReadExchange(join.exchangeText);
  std::string cookie = ctx.requests.DataAt(index);
  // The host sees the previous room as the last one while it handles this.
  ctx.events->ChatJoined(join.room, exchange, index);
  ctx.rooms.Joined(join.room, index, std::move(cookie));
}

}  // namespace tolvane::commands
