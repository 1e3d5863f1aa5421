#include "dispatch/stored_list.hpp"

#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::dispatch {
namespace {

// Builds the wire form of one item: name with a word length, three words, then the TLV block with
// a word length. An empty block still writes its length, so the shortest item is ten bytes and
// "bob" makes thirteen. The cuts made further down rely on these sizes.
std::string Item(const std::string& name, int group, int item, int type, const std::string& block = "") {
  return codec::PrefixWordLen(name) + codec::IntToWord(group) + codec::IntToWord(item) + codec::IntToWord(type) +
         codec::PrefixWordLen(block);
}

// Version 0, the count (the number of items unless given), the items, a time stamp.
std::string ListBody(const std::vector<std::string>& items, int count = -1) {
  std::string body = std::string(1, '\0') + codec::IntToWord(count < 0 ? static_cast<int>(items.size()) : count);
  for (const std::string& i : items) body += i;
  return body + codec::HexToBin("6B 2A AA 10");
}

ListItem Group(const std::string& name, int id) { return {name, codec::IntToWord(id), 0, kGroupItem}; }
ListItem Buddy(const std::string& name, int group) { return {name, codec::IntToWord(group), 7, kBuddyItem}; }
ListItem Deny(const std::string& name) { return {name, codec::IntToWord(0), 0x1BEA, kDenyItem}; }

TEST(ListParser, ReadsTheCapturedListItemByItem) {
  const std::string snac =
      testing::FindFrame("bos:alice", "her stored list", 0x0013, 0x0006).snac();
  const std::vector<ListItem> items = ReadListItems(std::string_view(snac).substr(10));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "mallory");
  EXPECT_EQ(items[0].type, kDenyItem);
  EXPECT_EQ(items[0].itemId, 0x1BEA);
  EXPECT_EQ(items[1].name, "Buddies");
  EXPECT_EQ(items[1].type, kGroupItem);
  EXPECT_EQ(items[1].groupId, codec::HexToBin("00 01"));
  EXPECT_EQ(items[2].name, "bob");
  EXPECT_EQ(items[2].type, kBuddyItem);
  EXPECT_EQ(items[2].groupId, codec::HexToBin("00 01"));
  EXPECT_EQ(items[2].itemId, 0x1234);
}

TEST(ListParser, ItemsInsideTlvBlocksAndNamesAreNotItems) {
  // A whole buddy item "evil1" in group 1 hides in a group's TLV block, and
  // a deny item in the bytes of another group's name.
  const std::string hiddenBuddy = Item("evil1", 1, 9, kBuddyItem);
  const std::string hiddenDeny = Item("victim", 0, 9, kDenyItem);
  // Three real items enclose two hidden ones. A reader that searched for item patterns would find
  // five; one that steps over each name and block by its length finds three, with bob as the last.
  const std::string body = ListBody({Item("Buddies", 1, 0, kGroupItem, codec::MakeTLV(0x00C8, hiddenBuddy)),
                                     Item("x" + hiddenDeny, 2, 0, kGroupItem), Item("bob", 1, 3, kBuddyItem)});
  const std::vector<ListItem> items = ReadListItems(body);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].name, "bob");

  commands::BuddyStore store;
  const ListReport report = FileStoredList(store, items);
  // The group with the odd name has no members, so it would not show up here in any case. What
  // this line proves is that evil1 did not join Buddies; the next one proves that victim was not
  // blocked.
  EXPECT_EQ(report.buddyList, "Group [Buddies]\r\nbob\r\n");
  EXPECT_EQ(report.blockedUsers, "");
}

TEST(ListParser, TheCountAndTheBytesBoundTheWalk) {
  const std::string a = Item("amy22", 1, 1, kBuddyItem), b = Item("bob11", 1, 2, kBuddyItem);
  EXPECT_EQ(ReadListItems(ListBody({a, b}, 1)).size(), 1u) << "items past the count are not read";
  EXPECT_EQ(ReadListItems(ListBody({a, b}, 9)).size(), 2u) << "a count larger than the list";

  // A second item whose TLV block runs past the end: the first one is kept.
  const std::string cut = std::string(1, '\0') + codec::IntToWord(2) + a + b.substr(0, b.size() - 2) +
                          codec::HexToBin("00 09 01 02");
  const std::vector<ListItem> kept = ReadListItems(cut);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "amy22");

  EXPECT_TRUE(ReadListItems(codec::HexToBin("00 00")).empty());
  EXPECT_TRUE(ReadListItems("").empty());
  EXPECT_TRUE(ReadListItems(codec::HexToBin("00 00 01 00 09 61")).empty()) << "a name cut short";
}

// One row of the filing table: the items of a list and the two exact texts expected. The what text
// goes into the failure message, since the rows run in a loop within one test.
struct FilingCase {
  const char* what;
  std::vector<ListItem> items;
  std::string buddyList;
  std::string blocked;
};

TEST(ListParser, WhichItemsAreTaken) {
  const std::vector<FilingCase> cases = {
      {"groups and members in item order",
       {Group("Buddies", 1), Buddy("bob1", 1), Buddy("amy22", 1), Group("Family", 2), Buddy("mom99", 2)},
       "Group [Buddies]\r\nbob1\r\namy22\r\nGroup [Family]\r\nmom99\r\n", ""},
      {"groups come in item order, not id order",
       {Group("Zeta", 9), Group("Alpha", 1), Buddy("amy22", 1), Buddy("zed99", 9)},
       "Group [Zeta]\r\nzed99\r\nGroup [Alpha]\r\namy22\r\n", ""},
      {"a buddy before its group item still joins it", {Buddy("bob1", 1), Group("Buddies", 1)},
       "Group [Buddies]\r\nbob1\r\n", ""},
      {"a buddy in two groups is listed once, in the first",
       {Group("Buddies", 1), Group("Family", 2), Buddy("mom99", 2), Buddy("MOM99", 1), Buddy("bob1", 1)},
       "Group [Buddies]\r\nbob1\r\nGroup [Family]\r\nmom99\r\n", ""},
      {"duplicates are whole names", {Group("Buddies", 1), Buddy("bobby", 1), Buddy("bob", 1)},
       "Group [Buddies]\r\nbobby\r\nbob\r\n", ""},
      {"a group with punctuation is not collected and its members are dropped",
       {Group("Co-Workers", 3), Buddy("boss1", 3), Group("Buddies", 1), Buddy("bob1", 1)},
       "Group [Buddies]\r\nbob1\r\n", ""},
      {"a group without valid members does not appear",
       {Group("Empty", 4), Group("Buddies", 1), Buddy("ab", 4), Buddy("bob1", 1)}, "Group [Buddies]\r\nbob1\r\n",
       ""},
      {"a repeated group name is collected once (letter case and surrounding blanks ignored)",
       {Group("Buddies", 1), Group(" BUDDIES ", 5), Buddy("bob1", 5), Buddy("amy22", 1), Buddy("bob1", 1)},
       "Group [Buddies]\r\namy22\r\n", ""},
      {"a group name with surrounding blanks is kept as written", {Group(" Pals ", 1), Buddy("bob1", 1)},
       "Group [ Pals ]\r\nbob1\r\n", ""},
      {"invalid buddy names are dropped",
       {Group("Buddies", 1), Buddy("ab", 1), Buddy("abcdefghijklmnopq", 1), Buddy("bob.smith", 1),
        Buddy("bob smith", 1), Buddy(" bob1", 1), Buddy("abcdefghijklmnop", 1)},
       "Group [Buddies]\r\nabcdefghijklmnop\r\n", ""},
      {"zero bytes in names are ignored and removed",
       {Group(std::string("Bud\0dies", 8), 1), Buddy(std::string("b\0ob1", 5), 1)}, "Group [Buddies]\r\nbob1\r\n",
       ""},
      {"a buddy whose group is missing is dropped but its name counts as taken",
       {Group("Buddies", 1), Buddy("bob1", 7), Buddy("bob1", 1), Buddy("amy22", 1)}, "Group [Buddies]\r\namy22\r\n",
       ""},
      {"the master group and its members are not listed", {Group("", 0), Buddy("bob1", 0)}, "", ""},
      {"other item types are ignored",
       {Group("Buddies", 1), ListItem{"bob1", codec::IntToWord(1), 1, 0x0002},
        ListItem{"icon1", codec::IntToWord(1), 1, 0x0014}},
       "", ""},
      {"blocked users once each, valid names only, written as stored",
       {Deny("mallory"), Deny("MALLORY"), Deny(" eve99 "), Deny("x"), Deny("bad.name"), Deny("Mal Lory")}, "",
       "mallory\r\n eve99 \r\n"},
      {"an empty list", {}, "", ""},
  };
  for (const FilingCase& c : cases) {
    commands::BuddyStore store;
    const ListReport report = FileStoredList(store, c.items);
    EXPECT_EQ(report.buddyList, c.buddyList) << c.what;
    EXPECT_EQ(report.blockedUsers, c.blocked) << c.what;
  }
}

TEST(ListParser, StoreHoldsTheGroupsOfTheLatestList) {
  commands::BuddyStore store;
  FileStoredList(store, {Group("Buddies", 1), Group("Family", 2), Buddy("bob1", 1)});
  ASSERT_EQ(store.count, 2);
  EXPECT_EQ(store.groups[0].name, "Buddies");
  EXPECT_EQ(store.groups[1].id, codec::HexToBin("00 02"));

  // The next list of the same login rewrites from entry 0 and appends to the
  // members already there; entries past its count stay.
  const ListReport second = FileStoredList(store, {Group("Buddies", 1), Buddy("amy22", 1)});
  EXPECT_EQ(second.buddyList, "Group [Buddies]\r\nbob1\r\namy22\r\n");
  EXPECT_EQ(store.count, 1);
  EXPECT_EQ(store.groups[1].name, "Family");
}

TEST(ListParser, EveryGroupOfALargeListIsKept) {
  std::vector<ListItem> items;
  std::string expected;
  for (int i = 1; i <= 150; ++i) {
    const std::string name = "group" + std::to_string(i);
    items.push_back(Group(name, i));
    items.push_back(Buddy("pal" + std::to_string(i), i));
    expected += "Group [" + name + "]\r\npal" + std::to_string(i) + "\r\n";
  }
  commands::BuddyStore store;
  EXPECT_EQ(FileStoredList(store, items).buddyList, expected);
  EXPECT_EQ(store.count, 150);
  EXPECT_EQ(store.groups[149].id, codec::IntToWord(150));
}

}  // namespace
}  // namespace tolvane::dispatch
