// Chat rooms: joining through chat navigation, messages, leaving.
#pragma once

#include <string>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::commands {

void JoinChat(detail::Instance& inst, const std::string& roomName, int exchange);
void LeaveChat(detail::Instance& inst, int roomId);
void SendChatMessage(detail::Instance& inst, int roomId, const std::string& message);
int GetChatID(const detail::Instance& inst, const std::string& roomName);
int LastChatID(const detail::Instance& inst);

}  // namespace tolvane::commands
