// Joining a room takes two service connections in a row.  The chat
// navigation connection (its request: the room to join) is asked for its
// rights; the rights reply (0D,09) triggers the create-room command; the
// creation reply (0D,09 again) names the room, and the room's own service is
// asked for on the main connection with the cookie from that reply, its
// request (the room and that cookie) recorded for the connection the
// redirect will open.  When that connection is set up the room is joined.
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "chat/handlers.hpp"
#include "core/rows.hpp"
#include "codec/snac_ids.hpp"
#include "chat/chat_packets.hpp"
#include "net/connection_table.hpp"
#include "signon/service_setup.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::chat {
namespace {

// The room a creation reply names: TLV 0x0004 of the reply holds exchange,
// cookie (one length byte), instance, detail level, TLV count and that many
// TLVs.  Real servers make up cookies of their own ("4-0-Lobby"), so this is
// the only cookie the room service accepts.  No such TLV: nullopt.  A block
// cut short throws, so a broken reply asks for no room at all.
std::optional<ChatRoomRef> ReadCreatedRoom(std::string_view body) {
  const std::optional<std::string_view> info = codec::TlvChain::Read(body, codec::TlvRule::kLenient).Find(kTlvRoomInfo);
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

void OnNavigationReady(const ChatContext& ctx, int index) {
  const RoomJoin* join = ctx.requests.PayloadAt<RoomJoin>(index);
  if (join == nullptr || join->creating) return;
  ctx.net.SendPacket(index, 2, BuildChatNavRightsRequest());
}

void OnNavigationInfo(const ChatContext& ctx, int index, const codec::SnacView& snac) {
  RoomJoin* join = ctx.requests.PayloadAt<RoomJoin>(index);
  if (join == nullptr) return;
  if (!join->creating) {
    ctx.net.SendPacket(index, 2, BuildChatNavClientReady());
    ctx.net.SendPacket(index, 2, BuildCreateRoom(join->room, join->exchange));
    join->creating = true;
    return;
  }
  const ChatRoomRef room =
      ReadCreatedRoom(snac.body).value_or(ChatRoomRef{join->exchange, RoomCookieText(join->exchange, join->room), 0});
  const bool tls = ctx.settings.tls;
  const std::string request = BuildRoomServiceRequest(room, tls);
  // The room connection opens at the next index.
  core::RegisterServiceRequest(ctx.net, ctx.requests,
                               {core::Run<OnRoomReady>, false, RoomConnection{join->room, join->exchange, room.cookie}});
  signon::SendServiceRequest(ctx.net, codec::family::kChat, request,
                             tls ? BuildRoomServiceRequest(room, false) : std::string());
}

void OnRoomReady(const ChatContext& ctx, int index) {
  const RoomConnection* room = ctx.requests.PayloadAt<RoomConnection>(index);
  if (room == nullptr) return;
  // The host sees the previous room as the last one while it handles this.
  ctx.events->ChatJoined(room->room, room->exchange, index);
  ctx.rooms.Joined(room->room, index, room->cookie);
}

}  // namespace tolvane::chat
