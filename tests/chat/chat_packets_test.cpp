#include "chat/chat_packets.hpp"

#include "codec/bytes.hpp"
#include "support/hex.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::chat {
namespace {

using testing::ExpectPackets;
using testing::Hex;

const std::string kUsAscii = "us-ascii";

TEST(ChatPackets, ExactBytes) {
  ExpectPackets({
      {"rights request", BuildChatNavRightsRequest(), Hex("00 0D 00 02 00 00 00 00 00 02")},
      {"navigation client ready", BuildChatNavClientReady(),
       Hex("00 01 00 02 00 00 00 00 00 02 00 01 00 03 00 10 07 39 00 0D 00 01 00 10 07 39")},
      {"create Lobby on exchange 4", BuildCreateRoom("Lobby", 4),
       Hex("00 0D 00 08 00 00 00 00 00 00 00 04 06") + "create" + Hex("FF FF 01 00 03 00 D6 00 08") +
           kUsAscii + Hex("00 D3 00 05") + "Lobby" + Hex("00 D7 00 02") + "en"},
      {"create with a two-byte exchange and blanks in the name", BuildCreateRoom("My Room", 0x1234),
       Hex("00 0D 00 08 00 00 00 00 00 00 12 34 06") + "create" + Hex("FF FF 01 00 03 00 D6 00 08") +
           kUsAscii + Hex("00 D3 00 07") + "My Room" + Hex("00 D7 00 02") + "en"},
      {"room request with a server cookie", BuildRoomServiceRequest({4, "4-0-Lobby", 0}),
       Hex("00 01 00 04 00 00 00 04 00 04 00 0E 00 01 00 0E 00 04 09") + "4-0-Lobby" + Hex("00 00")},
      {"room request keeps exchange and instance", BuildRoomServiceRequest({0x0105, "ab", 0x0203}),
       Hex("00 01 00 04 00 00 00 04 00 04 00 0E 00 01 00 07 01 05 02") + "ab" + Hex("02 03")},
      {"room request with the built cookie text",
       BuildRoomServiceRequest({4, RoomCookieText(4, "Lobby"), 0}),
       Hex("00 01 00 04 00 00 00 04 00 04 00 0E 00 01 00 1B 00 04 16") + "!aol://2719:10-4-Lobby" +
           Hex("00 00")},
      {"chat message", BuildChatMessage(Hex("01 02 03 04 05 06 00 00"), "hi room"),
       Hex("00 0E 00 05 00 00 00 00 00 00 01 02 03 04 05 06 00 00 00 03 00 01 00 00 00 06 00 00"
           "00 05 00 1D 00 02 00 08") +
           kUsAscii + Hex("00 03 00 02") + "en" + Hex("00 01 00 07") + "hi room"},
      {"chat message in UCS-2BE: its charset TLV names it",
       BuildChatMessage(Hex("01 02 03 04 05 06 00 00"), Hex("27 13"), 0x0002),
       Hex("00 0E 00 05 00 00 00 00 00 00 01 02 03 04 05 06 00 00 00 03 00 01 00 00 00 06 00 00"
           "00 05 00 1B 00 02 00 0B") +
           "unicode-2-0" + Hex("00 03 00 02") + "en" + Hex("00 01 00 02 27 13")},
      {"chat message with no text", BuildChatMessage(std::string(8, '\xAA'), ""),
       Hex("00 0E 00 05 00 00 00 00 00 00 AA AA AA AA AA AA AA AA 00 03 00 01 00 00 00 06 00 00"
           "00 05 00 16 00 02 00 08") +
           kUsAscii + Hex("00 03 00 02") + "en" + Hex("00 01 00 00")},
  });
}

TEST(ChatPackets, RoomCookieTextNamesExchangeAndRoomUnchanged) {
  EXPECT_EQ(RoomCookieText(4, "Lobby"), "!aol://2719:10-4-Lobby");
  EXPECT_EQ(RoomCookieText(65535, "a-b c"), "!aol://2719:10-65535-a-b c");
}

TEST(ChatPackets, ValuesThatDoNotFitTheirFieldsThrow) {
  EXPECT_THROW(BuildCreateRoom("Lobby", 65536), std::out_of_range);
  EXPECT_THROW(BuildCreateRoom("Lobby", -1), std::out_of_range);
  EXPECT_THROW(BuildCreateRoom(std::string(65536, 'x'), 4), std::out_of_range);
  EXPECT_THROW(BuildRoomServiceRequest({4, std::string(256, 'c'), 0}), std::out_of_range);
  EXPECT_THROW(BuildRoomServiceRequest({4, "c", 65536}), std::out_of_range);
  EXPECT_THROW(BuildChatMessage("1234567", "hi"), std::out_of_range);
  EXPECT_THROW(BuildChatMessage("123456789", "hi"), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::chat
