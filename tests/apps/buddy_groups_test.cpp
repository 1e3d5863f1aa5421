// The group item that /add stores for a group the account does not have,
// and the ids it chooses.
#include "apps/buddy_groups.hpp"

#include "support/hex.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

namespace tolvane::app {
namespace {

using tolvane::testing::ExpectPackets;
using tolvane::testing::Hex;

TEST(StoreGroupPacket, IsOneGroupItemInAnAddCommand) {
  // The ten header bytes hold the request number AB CD followed by a second 00 08. After them come
  // the name length 00 07, the name, the group id 12 34, item id 00 00, type 00 01 and a data
  // length of zero. The second case cuts the header off with substr(10).
  ExpectPackets({
      {"group Buddies, SNAC 13,08", StoreGroupPacket("Buddies", Hex("12 34"), 0xABCD),
       Hex("00 13 00 08 00 00 AB CD 00 08  00 07") + "Buddies" + Hex("12 34 00 00 00 01 00 00")},
      {"an empty name still has its length word", StoreGroupPacket("", Hex("00 09"), 0x0001).substr(10),
       Hex("00 00 00 09 00 00 00 01 00 00")},
  });
  // 65536 is one more than the two-byte length word can hold.
  EXPECT_THROW(StoreGroupPacket(std::string(65536, 'g'), Hex("00 01"), 1), std::length_error);
}

TEST(FreshId, IsTwoBytesNeverTheMasterGroupAndAvoidsTakenIds) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const std::string id = FreshId(random);
    ASSERT_EQ(id.size(), 2u);
    ASSERT_NE(id, Hex("00 00"));
  }
  // Equal seeds give both generators the same first draw, so the second call has to pass over it.
  std::mt19937 first(42), again(42);
  const std::string taken = FreshId(first);
  EXPECT_NE(FreshId(again, {taken}), taken);
}

TEST(NameKeyAndIdNumber, FollowTheServiceRules) {
  EXPECT_EQ(NameKey("Buddy List"), "buddylist");
  EXPECT_EQ(NameKey(" Co Workers "), "coworkers");
  // High byte first: 0x12 * 256 + 0x34 is 4608 + 52.
  EXPECT_EQ(IdNumber(Hex("12 34")), 4660u);
  EXPECT_EQ(IdNumber(Hex("FF FE")), 65534u);
}

}  // namespace
}  // namespace tolvane::app
