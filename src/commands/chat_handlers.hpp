// Registration of the chat handlers, split by connection: the join sequence
// (chat navigation connection and the room connection's set-up) and the
// SNACs of a joined room.
#pragma once

namespace tolvane::dispatch {
class HandlerTable;
}

namespace tolvane::commands {

// Service actions "chat" and "chat_join", and 0D,09.
void RegisterChatJoinHandlers(dispatch::HandlerTable& table);
// 0E,03, 0E,04 and 0E,06 (0E,02 stays unhandled).
void RegisterChatRoomHandlers(dispatch::HandlerTable& table);

}  // namespace tolvane::commands
