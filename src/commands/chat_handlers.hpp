// The chat handlers, by connection: the join sequence (chat navigation
// connection and the room connection's set-up) in chat_join.cpp, and the
// SNACs of a joined room in chat_room_handlers.cpp.  The rows that call them
// are in dispatch/handler_map.cpp.
#pragma once

#include "codec/snac.hpp"
#include "commands/command_contexts.hpp"

namespace tolvane::commands {

// Service action "chat": 01,07 on the chat navigation connection, after the
// rate acknowledgement, asks for the navigation rights.
void OnNavigationReady(const ChatContext& ctx, int index);
// 0D,09: the rights reply (record "chat") or the creation reply ("chat_2").
void OnNavigationInfo(const ChatContext& ctx, int index, const codec::SnacView& snac);
// Service action "chat_join": 01,07 on the room connection, after the rate
// acknowledgement and the client ready: the room is joined.
void OnRoomReady(const ChatContext& ctx, int index);

// A joined room; the room id is the index of the connection.  0E,02 stays
// unhandled.
void OnUsersJoined(const ChatContext& ctx, int index, const codec::SnacView& snac);  // 0E,03
void OnUsersLeft(const ChatContext& ctx, int index, const codec::SnacView& snac);    // 0E,04
void OnRoomMessage(const ChatContext& ctx, int index, const codec::SnacView& snac);  // 0E,06

}  // namespace tolvane::commands
