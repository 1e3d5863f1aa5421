// The chat handlers, by connection: the join sequence (chat navigation
// connection and the room connection's set-up) in chat_join.cpp, and the
// SNACs of a joined room in chat_room_handlers.cpp; their rows in rows.hpp.
#pragma once

#include "codec/snac.hpp"

#include <string>
#include "chat/context.hpp"

namespace tolvane::chat {

// The request JoinChat records for the chat navigation connection: the room
// to create, and whether its creation was asked for yet.
struct RoomJoin {
  std::string room;
  int exchange = 0;
  bool creating = false;
};
// The request recorded for the room's own connection: the room and the
// cookie it was asked for by.
struct RoomConnection {
  std::string room;
  int exchange = 0;
  std::string cookie;
};

// The navigation connection's ready action: after the rate acknowledgement,
// it asks for the navigation rights.
void OnNavigationReady(const ChatContext& ctx, int index);
// 0D,09: the rights reply (the room's creation not asked for yet) or the
// creation reply.
void OnNavigationInfo(const ChatContext& ctx, int index, const codec::SnacView& snac);
// The room connection's ready action, after the rate acknowledgement and the
// client ready: the room is joined.
void OnRoomReady(const ChatContext& ctx, int index);

// A joined room; the room id is the index of the connection.  0E,02 stays
// unhandled.
void OnUsersJoined(const ChatContext& ctx, int index, const codec::SnacView& snac);  // 0E,03
void OnUsersLeft(const ChatContext& ctx, int index, const codec::SnacView& snac);    // 0E,04
void OnRoomMessage(const ChatContext& ctx, int index, const codec::SnacView& snac);  // 0E,06

}  // namespace tolvane::chat
