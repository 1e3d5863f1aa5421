// The group item that /add stores for a group the account does not have,
// and the ids it chooses.
#include "apps/buddy_groups.hpp"

#include <gtest/gtest.h>

namespace tolvane::app {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(StoreGroupPacket, IsOneGroupItemInAnAddCommand) {
  const std::string expected = Bytes({0x00, 0x13, 0x00, 0x08, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x08,  // SNAC 13,08
                                      0x00, 0x07}) +
                               "Buddies" + Bytes({0x12, 0x34, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
  EXPECT_EQ(StoreGroupPacket("Buddies", Bytes({0x12, 0x34}), 0xABCD), expected);
  // An empty name still has its length word.
  EXPECT_EQ(StoreGroupPacket("", Bytes({0x00, 0x09}), 0x0001).substr(10),
            Bytes({0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_THROW(StoreGroupPacket(std::string(65536, 'g'), Bytes({0x00, 0x01}), 1), std::length_error);
}

TEST(FreshId, IsTwoBytesNeverTheMasterGroupAndAvoidsTakenIds) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const std::string id = FreshId(random);
    ASSERT_EQ(id.size(), 2u);
    ASSERT_NE(id, Bytes({0, 0}));
  }
  std::mt19937 first(42), again(42);
  const std::string taken = FreshId(first);
  EXPECT_NE(FreshId(again, {taken}), taken);
}

TEST(NameKeyAndIdNumber, FollowTheServiceRules) {
  EXPECT_EQ(NameKey("Buddy List"), "buddylist");
  EXPECT_EQ(NameKey(" Co Workers "), "coworkers");
  EXPECT_EQ(IdNumber(Bytes({0x12, 0x34})), 4660u);
  EXPECT_EQ(IdNumber(Bytes({0xFF, 0xFE})), 65534u);
}

}  // namespace
}  // namespace tolvane::app
