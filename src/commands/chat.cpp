#include "commands/chat.hpp"

#include "control/not_implemented.hpp"
#include "dispatch/registrations.hpp"

namespace tolvane::commands {
using detail::Instance;
using detail::NotImplemented;
void JoinChat(Instance&, const std::string&, int) { NotImplemented("JoinChat"); }
void LeaveChat(Instance&, int) { NotImplemented("LeaveChat"); }
void SendChatMessage(Instance&, int, const std::string&) { NotImplemented("SendChatMessage"); }
int GetChatID(const Instance&, const std::string&) { NotImplemented("GetChatID"); }
int LastChatID(const Instance&) { NotImplemented("LastChatID"); }
void RegisterChatHandlers(dispatch::HandlerTable&) {}
}  // namespace tolvane::commands
