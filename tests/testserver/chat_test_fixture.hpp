// A loopback server with three accounts and the chat steps a client goes
// through: navigation connection, room creation, joining a room.  Each
// step is built and read with the codec, in the layouts our client uses.
#pragma once

#include "codec/snac.hpp"
#include "support/fixtures.hpp"
#include "testserver/chat_steps.hpp"
#include "testserver/server.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver::chattest {

// What the real server sent, to compare with (support/fixtures.hpp).
using tolvane::testing::CapturedSnac;
// The SNAC body of such a capture; empty when there is none.
inline std::string Body(const std::optional<std::string>& capturedSnac) {
  return capturedSnac ? capturedSnac->substr(codec::kSnacHeaderSize) : std::string();
}

// The room TLV 0x0004 of 0D,09 / the body of 0E,02, read field by field.
struct RoomInfo {
  std::uint16_t exchange = 0;
  std::string cookie;
  std::uint16_t instance = 0;
  std::uint8_t detail = 0;
  std::vector<std::pair<std::uint16_t, std::string>> tlvs;  // in order

  std::string Value(std::uint16_t type) const;
  // TLV 0x0001 of the room service request: exchange, cookie, instance.
  std::string RequestTlv() const;
};
// Throws std::out_of_range when cut short or followed by anything.
RoomInfo ParseRoomInfo(std::string_view bytes);

// Our client's 0D,08 body.
std::string CreateRoomBody(std::uint16_t exchange, std::string_view name);
// Our client's 0E,05 body: cookie, channel 3, TLVs 0x0001, 0x0006 (when
// reflect), 0x0005 with charset, language, text.
std::string MessageBody(std::string_view cookie, std::string_view text, bool reflect = true);

// A user's seat in a room, with what the server sent on joining.
struct Seat {
  std::unique_ptr<RawClient> connection;
  std::vector<std::string> occupants;  // every 0E,03 to the joiner before 0E,02
  std::string occupantBlocks;
  std::size_t occupantFrames = 0;      // how many 0E,03 carried them
  std::optional<RoomInfo> room;        // 0E,02
  std::vector<std::uint16_t> order;    // subtypes of those two, as they came
  std::string familyList;              // body of the room connection's 01,03
};

class ChatServerTest : public ::testing::Test {
 protected:
  ChatServerTest();

  std::unique_ptr<TestUser> SignOn(const std::string& name);
  // Navigation connection through 01,04, with the rights asked (before the
  // client ready, as our client does) and the client ready sent.
  std::unique_ptr<RawClient> OpenNavigation(TestUser& user);
  // 0D,08 -> 0D,09 TLV 0x0004; nullopt on anything else.
  std::optional<RoomInfo> CreateRoom(RawClient& nav, std::uint16_t exchange,
                                     std::string_view name);
  // The whole road: navigation, creation, 01,04 with the reply's room.
  std::optional<RoomInfo> MakeRoom(TestUser& user, std::uint16_t exchange, std::string_view name);
  // 01,04 with the room TLV, the redirect, the set-up and the 01,02;
  // nullopt when refused or when 0E,03 / 0E,02 do not come.
  std::optional<Seat> Join(TestUser& user, const RoomInfo& room);
  // Same, with a room TLV value of the caller's own.
  std::optional<Seat> JoinWith(TestUser& user, std::string_view roomTlvValue);

  // How many rooms the server keeps.
  std::size_t RoomCount();

  std::unique_ptr<ServerThread> server_;
};

}  // namespace tolvane::testserver::chattest
