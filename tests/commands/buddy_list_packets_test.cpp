#include "commands/buddy_list_packets.hpp"

#include "codec/bytes.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::commands {
namespace {

std::string H(const char* hex) { return codec::HexToBin(hex); }

struct PacketCase {
  const char* what;
  std::string built;
  std::string expected;
};

TEST(BuddyListPackets, ExactBytes) {
  const std::vector<PacketCase> cases = {
      {"add bob to group 00 05 as 12 34", AddBuddyPacket("bob", H("00 05"), H("12 34"), H("AB CD")),
       H("00 13 00 08 00 00 AB CD 00 08 00 03 62 6F 62 00 05 12 34 00 00 00 00")},
      {"add: a one-byte group id shifts the fields", AddBuddyPacket("bob", H("05"), H("12 34"), H("00 00")),
       H("00 13 00 08 00 00 00 00 00 08 00 03 62 6F 62 05 12 34 00 00 00 00")},
      {"add: the name is written unchanged", AddBuddyPacket("Al Ice", H("00 01"), H("00 02"), H("01 02")),
       H("00 13 00 08 00 00 01 02 00 08 00 06 41 6C 20 49 63 65 00 01 00 02 00 00 00 00")},
      {"edit start", EditStartPacket(), H("00 13 00 11 00 00 00 00 00 11")},
      {"remove bob from group 5, flag 4660", RemoveBuddyPacket("bob", 5, 4660),
       H("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 00 05 12 34 00 00 00 00")},
      {"remove with the largest ids", RemoveBuddyPacket("bob", 65535, 0),
       H("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 FF FF 00 00 00 00 00 00")},
      {"block", BlockUserPacket("mallory"),
       H("00 13 00 08 00 00 00 02 00 08 00 07 6D 61 6C 6C 6F 72 79 00 00 1B EA 00 03 00 00")},
      {"unblock: same item, other header", UnblockUserPacket("mallory"),
       H("00 13 00 0A 00 00 00 03 00 0A 00 07 6D 61 6C 6C 6F 72 79 00 00 1B EA 00 03 00 00")},
      {"privacy 1", SetPrivacyPacket(1),
       H("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 01 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy 2", SetPrivacyPacket(2),
       H("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 05 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy 3", SetPrivacyPacket(3),
       H("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 02 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy 0: no low length byte, no mode", SetPrivacyPacket(0),
       H("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"list activation", ListActivationPacket(), H("00 13 00 07 00 00 00 00 00 00")},
  };
  for (const PacketCase& c : cases) EXPECT_EQ(codec::BinToHex(c.built), codec::BinToHex(c.expected)) << c.what;
}

TEST(BuddyListPackets, OtherPrivacyTypesMatchTypeZero) {
  for (int type : {-1, 4, 5, 65535}) EXPECT_EQ(SetPrivacyPacket(type), SetPrivacyPacket(0)) << type;
}

TEST(BuddyListPackets, ValuesThatDoNotFitThrow) {
  const std::string longName(65536, 'a');
  EXPECT_THROW(AddBuddyPacket(longName, H("00 01"), H("00 01"), H("00 00")), std::out_of_range);
  EXPECT_THROW(RemoveBuddyPacket(longName, 1, 1), std::out_of_range);
  EXPECT_THROW(RemoveBuddyPacket("bob", -1, 1), std::out_of_range);
  EXPECT_THROW(RemoveBuddyPacket("bob", 1, 65536), std::out_of_range);
  EXPECT_THROW(BlockUserPacket(longName), std::out_of_range);
  EXPECT_THROW(UnblockUserPacket(longName), std::out_of_range);
  EXPECT_NO_THROW(BlockUserPacket(std::string(65535, 'a')));
}

}  // namespace
}  // namespace tolvane::commands
