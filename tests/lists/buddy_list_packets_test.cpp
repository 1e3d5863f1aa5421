#include "lists/buddy_list_packets.hpp"

#include "codec/bytes.hpp"
#include "support/packet_cases.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::lists {
namespace {

using testing::Hex;

using testing::ExpectPackets;
using testing::PacketCase;

TEST(BuddyListPackets, ExactBytes) {
  const std::vector<PacketCase> cases = {
      {"add bob to group 00 05 as 12 34", BuildAddBuddy("bob", Hex("00 05"), Hex("12 34"), Hex("AB CD")),
       Hex("00 13 00 08 00 00 AB CD 00 08 00 03 62 6F 62 00 05 12 34 00 00 00 00")},
      {"add: a one-byte group id shifts the fields", BuildAddBuddy("bob", Hex("05"), Hex("12 34"), Hex("00 00")),
       Hex("00 13 00 08 00 00 00 00 00 08 00 03 62 6F 62 05 12 34 00 00 00 00")},
      {"add: the name is written unchanged", BuildAddBuddy("Al Ice", Hex("00 01"), Hex("00 02"), Hex("01 02")),
       Hex("00 13 00 08 00 00 01 02 00 08 00 06 41 6C 20 49 63 65 00 01 00 02 00 00 00 00")},
      {"add group Work as 12 34 with an empty member list", BuildAddGroup("Work", 0x1234),
       Hex("00 13 00 08 00 00 00 05 00 08 00 04 57 6F 72 6B 12 34 00 00 00 01 00 04 00 C8 00 00")},
      {"edit start", BuildEditStart(), Hex("00 13 00 11 00 00 00 00 00 11")},
      {"remove bob from group 5, flag 4660", BuildRemoveBuddy("bob", 5, 4660),
       Hex("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 00 05 12 34 00 00 00 00")},
      {"remove with the largest ids", BuildRemoveBuddy("bob", 65535, 0),
       Hex("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 FF FF 00 00 00 00 00 00")},
      {"block with the old shared id", BuildBlockUser("mallory", kDefaultDenyItemId),
       Hex("00 13 00 08 00 00 00 02 00 08 00 07 6D 61 6C 6C 6F 72 79 00 00 1B EA 00 03 00 00")},
      {"block: the item id is the one given", BuildBlockUser("eve12", 0xA7C1),
       Hex("00 13 00 08 00 00 00 02 00 08 00 05 65 76 65 31 32 00 00 A7 C1 00 03 00 00")},
      {"unblock: same item, other header", BuildUnblockUser("mallory", kDefaultDenyItemId),
       Hex("00 13 00 0A 00 00 00 03 00 0A 00 07 6D 61 6C 6C 6F 72 79 00 00 1B EA 00 03 00 00")},
      {"unblock with the id the list gave", BuildUnblockUser("eve12", 0x0102),
       Hex("00 13 00 0A 00 00 00 03 00 0A 00 05 65 76 65 31 32 00 00 01 02 00 03 00 00")},
      {"privacy 1", BuildSetPrivacy(1, kDefaultPrivacyItemId),
       Hex("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 01 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy 2", BuildSetPrivacy(2, kDefaultPrivacyItemId),
       Hex("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 05 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy 3", BuildSetPrivacy(3, kDefaultPrivacyItemId),
       Hex("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 02 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy 0: no low length byte, no mode", BuildSetPrivacy(0, kDefaultPrivacyItemId),
       Hex("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy update of the item the list holds", BuildSetPrivacy(2, 0x0D31),
       Hex("00 13 00 09 00 00 00 00 00 00 00 00 00 00 0D 31 00 04 00 15 00 CA 00 01 05 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy item added", BuildAddPrivacy(3, kDefaultPrivacyItemId),
       Hex("00 13 00 08 00 00 00 00 00 08 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 02 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"privacy item added, type 0", BuildAddPrivacy(0, kDefaultPrivacyItemId),
       Hex("00 13 00 08 00 00 00 00 00 08 00 00 00 00 54 26 00 04 00 15 00 CA 00 "
         "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")},
      {"list activation", BuildListActivation(), Hex("00 13 00 07 00 00 00 00 00 00")},
  };
  ExpectPackets(cases);
}

TEST(BuddyListPackets, OtherPrivacyTypesMatchTypeZero) {
  for (int type : {-1, 4, 5, 65535}) {
    EXPECT_EQ(BuildSetPrivacy(type, 0x5426), BuildSetPrivacy(0, 0x5426)) << type;
    EXPECT_EQ(BuildAddPrivacy(type, 0x0001), BuildAddPrivacy(0, 0x0001)) << type;
  }
}

TEST(BuddyListPackets, ValuesThatDoNotFitThrow) {
  const std::string longName(65536, 'a');
  EXPECT_THROW(BuildAddBuddy(longName, Hex("00 01"), Hex("00 01"), Hex("00 00")), std::out_of_range);
  for (const char* random : {"", "AB", "AB CD EF"}) {
    EXPECT_THROW(BuildAddBuddy("bob", Hex("00 01"), Hex("00 01"), Hex(random)), std::out_of_range) << random;
  }
  EXPECT_THROW(BuildRemoveBuddy(longName, 1, 1), std::out_of_range);
  EXPECT_THROW(BuildRemoveBuddy("bob", -1, 1), std::out_of_range);
  EXPECT_THROW(BuildRemoveBuddy("bob", 1, 65536), std::out_of_range);
  EXPECT_THROW(BuildBlockUser(longName, 1), std::out_of_range);
  EXPECT_THROW(BuildUnblockUser(longName, 1), std::out_of_range);
  EXPECT_NO_THROW(BuildBlockUser(std::string(65535, 'a'), 1));
}

}  // namespace
}  // namespace tolvane::lists
