// Chat rooms: joining through chat navigation, messages, leaving.
#pragma once

#include "chat/context.hpp"

#include <string>

namespace tolvane::chat {

void JoinChat(const ChatContext& ctx, const std::string& roomName, int exchange);
void LeaveChat(const ChatContext& ctx, int roomId);
void SendChatMessage(const ChatContext& ctx, int roomId, const std::string& message);
int GetChatID(const ChatRooms& rooms, const std::string& roomName);
int LastChatID(const ChatRooms& rooms);

}  // namespace tolvane::chat
