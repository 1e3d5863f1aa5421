#include "commands/chat.hpp"

#include "codec/random.hpp"
#include "commands/chat_handlers.hpp"
#include "commands/chat_packets.hpp"
#include "control/instance.hpp"
#include "dispatch/registrations.hpp"
#include "dispatch/service_requests.hpp"
#include "net/connections.hpp"
#include "signon/service_setup.hpp"

#include <stdexcept>

namespace tolvane::commands {

using detail::Instance;

void JoinChat(Instance& inst, const std::string& roomName, int exchange) {
  // The exchange travels as a word; refuse one that cannot before anything
  // is registered or sent.
  if (exchange < 0 || exchange > 0xFFFF) throw std::out_of_range("chat exchange outside 0..65535");
  dispatch::RegisterServiceRequest(inst, "chat", roomName + ":" + std::to_string(exchange));
  signon::RequestService(inst, kChatNavigationFamily);
}

void LeaveChat(Instance& inst, int roomId) {
  // Nothing goes to the server: closing the room's connection leaves the
  // room.  The table entry stays.
  net::KillConnection(inst, roomId);
  inst.Events().ChatLeft(roomId, inst.signon.loginName);
}

void SendChatMessage(Instance& inst, int roomId, const std::string& message) {
  net::SendPacket(inst, roomId, 2, ChatMessage(codec::NewMessageCookie(), message));
}

int GetChatID(const Instance& inst, const std::string& roomName) { return inst.chat.FindRoomId(roomName); }

int LastChatID(const Instance& inst) { return inst.chat.lastChatId; }

void RegisterChatHandlers(dispatch::HandlerTable& table) {
  RegisterChatJoinHandlers(table);
  RegisterChatRoomHandlers(table);
}

}  // namespace tolvane::commands
