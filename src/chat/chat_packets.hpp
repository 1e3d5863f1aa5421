// Packet builders of the chat navigation and chat room services.  Pure
// functions: every one returns the complete SNAC as a byte string and throws
// std::out_of_range when a value does not fit its field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::chat {

inline constexpr std::uint16_t kChatNavigationFamily = 0x000D;
inline constexpr std::uint16_t kChatFamily = 0x000E;

// A room as the chat service knows it: exchange, cookie and instance.
struct ChatRoomRef {
  int exchange = 0;
  std::string cookie;
  int instance = 0;
};

// 0D,02: the chat navigation rights request.
std::string ChatNavRightsRequest();
// 01,02 on the chat navigation connection (families 0001 and 000D).
std::string ChatNavClientReady();
// 0D,08: create (or find) the room on an exchange.
std::string CreateRoomCommand(std::string_view roomName, int exchange);
// 01,04 on the main service connection for the chat service of one room
// (request id 00 04 00 04, TLV 0x0001 holding exchange, cookie, instance).
std::string RoomServiceRequest(const ChatRoomRef& room);
// 0E,05: a message to the room, with the given 8-byte message cookie.
std::string ChatMessage(std::string_view cookie, std::string_view text);

// The room cookie text a client can build itself ("!aol://2719:10-4-Lobby");
// only for a creation reply that names no room.
std::string RoomCookieText(int exchange, std::string_view roomName);

}  // namespace tolvane::chat
