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

// TLVs of the chat services.
// 01,04 for a room's service: the room (exchange, cookie, instance).
inline constexpr std::uint16_t kTlvRoom = 0x0001;
// 0D,08 and the room information of 0D,09.
inline constexpr std::uint16_t kTlvRoomName = 0x00D3;      // the room's name
inline constexpr std::uint16_t kTlvRoomCharset = 0x00D6;   // charset of the name
inline constexpr std::uint16_t kTlvRoomLanguage = 0x00D7;  // language of the room
// 0D,09: the room information block (exchange, cookie, instance, TLVs).
inline constexpr std::uint16_t kTlvRoomInfo = 0x0004;
// 0E,05 and 0E,06: a room message.
inline constexpr std::uint16_t kTlvPublic = 0x0001;       // empty: to the whole room
inline constexpr std::uint16_t kTlvSender = 0x0003;       // the sender's user info block
inline constexpr std::uint16_t kTlvMessageInfo = 0x0005;  // the message information below
inline constexpr std::uint16_t kTlvReflect = 0x0006;      // empty: the sender gets the message too
// Inside the message information.
inline constexpr std::uint16_t kTlvMessageText = 0x0001;
inline constexpr std::uint16_t kTlvMessageCharset = 0x0002;
inline constexpr std::uint16_t kTlvMessageLanguage = 0x0003;

// A room as the chat service knows it: exchange, cookie and instance.
struct ChatRoomRef {
  int exchange = 0;
  std::string cookie;
  int instance = 0;
};

// 0D,02: the chat navigation rights request.
std::string BuildChatNavRightsRequest();
// 01,02 on the chat navigation connection (families 0001 and 000D).
std::string BuildChatNavClientReady();
// 0D,08: create (or find) the room on an exchange.
std::string BuildCreateRoom(std::string_view roomName, int exchange);
// 01,04 on the main service connection for the chat service of one room
// (request id 00 04 00 04, TLV 0x0001 holding exchange, cookie, instance);
// with askSsl it asks for an SSL endpoint.
std::string BuildRoomServiceRequest(const ChatRoomRef& room, bool askSsl = false);
// 0E,05: a message to the room, with the given 8-byte message cookie; its
// charset TLV names the charset of the word ("us-ascii" for 0x0000,
// "iso-8859-1", "unicode-2-0").
std::string BuildChatMessage(std::string_view cookie, std::string_view text, std::uint16_t charset = 0x0000);

// The room cookie text a client can build itself ("!aol://2719:10-4-Lobby");
// only for a creation reply that names no room.
std::string RoomCookieText(int exchange, std::string_view roomName);

}  // namespace tolvane::chat
