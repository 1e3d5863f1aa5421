#include "chat/chat.hpp"

#include "codec/random.hpp"
#include "codec/snac_ids.hpp"
#include "chat/chat_packets.hpp"
#include "chat/handlers.hpp"
#include "core/rows.hpp"
#include "core/service_requests.hpp"
#include "core/text_mode.hpp"
#include "signon/service_setup.hpp"

#include <stdexcept>

namespace tolvane::chat {

void JoinChat(const ChatContext& ctx, const std::string& roomName, int exchange) {
  // The exchange travels as a word; refuse one that cannot before anything
  // is registered or sent.
  if (exchange < 0 || exchange > 0xFFFF) throw std::out_of_range("chat exchange outside 0..65535");
  // The room is created later on the navigation connection: a name that
  // cannot go out there is refused now, to the caller.
  if (BuildCreateRoom(roomName, exchange).size() > 0xFFFF)
    throw std::length_error("the room name does not fit in one frame");
  // The navigation connection sends its client ready after its rights.
  signon::AskForService(ctx.net, ctx.settings, ctx.requests, codec::family::kChatNav,
                        {core::Run<OnNavigationReady>, true, RoomJoin{roomName, exchange}});
}

void LeaveChat(const ChatContext& ctx, int roomId) {
  // Nothing goes to the server: closing the room's connection leaves the
  // room, once what was said in it before has left (it may wait for its
  // rate class).  The table entry stays.
  ctx.net.KillWhenSent(roomId);
  ctx.events->ChatLeft(roomId, ctx.signon.LoginName());
}

void SendChatMessage(const ChatContext& ctx, int roomId, const std::string& message) {
  const codec::EncodedText text = core::OutgoingText(ctx.settings.textEncoding, message, "message");
  ctx.net.SendPacket(roomId, 2, BuildChatMessage(codec::NewMessageCookie(), text.bytes, text.charset));
}

int GetChatID(const ChatRooms& rooms, const std::string& roomName) { return rooms.FindRoomId(roomName); }

int LastChatID(const ChatRooms& rooms) { return rooms.LastChatId(); }

}  // namespace tolvane::chat
