// /add: the group item stored before the buddy when the group is missing,
// and the ids it hands to AddBuddy; on an engine over in-memory sockets.
#include "apps/buddy_groups.hpp"

#include "codec/bytes.hpp"
#include "support/engine_harness.hpp"

#include <gtest/gtest.h>

namespace tolvane::testing {
namespace {

using app::AddBuddyToGroup;
using app::CreatedGroups;

std::string Item(const std::string& name, int group, int item, int type) {
  return codec::PrefixWordLen(name) + codec::IntToWord(group) + codec::IntToWord(item) + codec::IntToWord(type) +
         codec::IntToWord(0);
}

std::string ListSnac(const std::vector<std::string>& items) {
  std::string body = std::string(1, '\0') + codec::IntToWord(static_cast<int>(items.size()));
  for (const std::string& i : items) body += i;
  return Snac(codec::snac::kStoredList, body + Hex("00 00 00 00"));
}

// Header 00 13 00 08 00 00, two request bytes, 00 08; the item after it.
std::string AddedItem(const std::string& snac) {
  EXPECT_EQ(snac.substr(0, 6), Hex("00 13 00 08 00 00"));
  EXPECT_EQ(snac.substr(8, 2), Hex("00 08"));
  return snac.substr(10);
}

class AddBuddyTest : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  EngineHarness h;
  CreatedGroups created;
  std::mt19937 random{1234};
};

TEST_F(AddBuddyTest, AnAccountWithoutGroupsGetsBuddiesFirst) {
  const auto added = AddBuddyToGroup(h.engine(), "carol", "", created, random);
  EXPECT_TRUE(added.groupStored);
  EXPECT_EQ(added.group, "Buddies");
  ASSERT_EQ(added.groupId.size(), 2u);
  ASSERT_EQ(added.buddyFlag.size(), 2u);

  const auto snacs = h.TakeSnacs(1);
  ASSERT_EQ(snacs.size(), 2u);
  EXPECT_EQ(AddedItem(snacs[0]), codec::PrefixWordLen("Buddies") + added.groupId + Hex("00 00 00 01 00 00"));
  EXPECT_EQ(AddedItem(snacs[1]), codec::PrefixWordLen("carol") + added.groupId + added.buddyFlag + Hex("00 00 00 00"));

  // The group is stored once: the next buddy goes straight into it.
  const auto second = AddBuddyToGroup(h.engine(), "dave", "buddies", created, random);
  EXPECT_FALSE(second.groupStored);
  EXPECT_EQ(second.groupId, added.groupId);
  const auto more = h.TakeSnacs(1);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(AddedItem(more[0]), codec::PrefixWordLen("dave") + added.groupId + second.buddyFlag + Hex("00 00 00 00"));
}

TEST_F(AddBuddyTest, StoredGroupsAreUsedAndMissingOnesStored) {
  h.DeliverSnac(1, ListSnac({Item("", 0, 0, 0x0001), Item("Friends", 7, 0, 0x0001), Item("bob", 7, 0x0101, 0x0000)}));
  (void)h.TakeSnacs(1);  // the list activation

  // By name (compared without blanks and letter case), and as the first group.
  for (const std::string group : {"friends", "", "F riends"}) {
    SCOPED_TRACE("group \"" + group + "\"");
    const auto added = AddBuddyToGroup(h.engine(), "carol", group, created, random);
    EXPECT_FALSE(added.groupStored);
    EXPECT_EQ(added.groupId, Hex("00 07"));
    const auto snacs = h.TakeSnacs(1);
    ASSERT_EQ(snacs.size(), 1u);
    EXPECT_EQ(AddedItem(snacs[0]), codec::PrefixWordLen("carol") + Hex("00 07") + added.buddyFlag + Hex("00 00 00 00"));
  }

  const auto family = AddBuddyToGroup(h.engine(), "mom99", "Family", created, random);
  EXPECT_TRUE(family.groupStored);
  EXPECT_NE(family.groupId, Hex("00 07"));
  const auto snacs = h.TakeSnacs(1);
  ASSERT_EQ(snacs.size(), 2u);
  EXPECT_EQ(AddedItem(snacs[0]), codec::PrefixWordLen("Family") + family.groupId + Hex("00 00 00 01 00 00"));
  EXPECT_EQ(AddedItem(snacs[1]), codec::PrefixWordLen("mom99") + family.groupId + family.buddyFlag + Hex("00 00 00 00"));
}

}  // namespace
}  // namespace tolvane::testing
