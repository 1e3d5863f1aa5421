#include "lists/stored_list.hpp"

#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "support/fixtures.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::lists {
namespace {

using tolvane::testing::Hex;

std::string Item(const std::string& name, int group, int item, int type, const std::string& block = "") {
  return codec::PrefixWordLen(name) + codec::IntToWord(group) + codec::IntToWord(item) + codec::IntToWord(type) +
         codec::PrefixWordLen(block);
}

// Version 0, the count (the number of items unless given), the items, a time stamp.
std::string ListBody(const std::vector<std::string>& items, int count = -1) {
  std::string body = std::string(1, '\0') + codec::IntToWord(count < 0 ? static_cast<int>(items.size()) : count);
  for (const std::string& i : items) body += i;
  return body + Hex("6B 2A AA 10");
}

ListItem Group(const std::string& name, int id) { return {name, codec::IntToWord(id), 0, kGroupItem}; }
ListItem Buddy(const std::string& name, int group) { return {name, codec::IntToWord(group), 7, kBuddyItem}; }
ListItem Deny(const std::string& name, std::uint16_t id = 0x1BEA) { return {name, codec::IntToWord(0), id, kDenyItem}; }
ListItem Privacy(std::uint16_t id) { return {"", codec::IntToWord(0), id, kPrivacyItem}; }

TEST(ListParser, ReadsTheCapturedListItemByItem) {
  const std::string snac =
      testing::FindFrame("bos:alice", "her stored list", codec::snac::kStoredList).snac();
  const std::vector<ListItem> items = ReadListItems(std::string_view(snac).substr(10));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "mallory");
  EXPECT_EQ(items[0].type, kDenyItem);
  EXPECT_EQ(items[0].itemId, 0x1BEA);
  EXPECT_EQ(items[1].name, "Buddies");
  EXPECT_EQ(items[1].type, kGroupItem);
  EXPECT_EQ(items[1].groupId, Hex("00 01"));
  EXPECT_EQ(items[2].name, "bob");
  EXPECT_EQ(items[2].type, kBuddyItem);
  EXPECT_EQ(items[2].groupId, Hex("00 01"));
  EXPECT_EQ(items[2].itemId, 0x1234);
}

TEST(ListParser, ItemsInsideTlvBlocksAndNamesAreNotItems) {
  // A whole buddy item "evil1" in group 1 hides in a group's TLV block, and
  // a deny item in the bytes of another group's name.
  const std::string hiddenBuddy = Item("evil1", 1, 9, kBuddyItem);
  const std::string hiddenDeny = Item("victim", 0, 9, kDenyItem);
  const std::string body = ListBody({Item("Buddies", 1, 0, kGroupItem, codec::MakeTLV(0x00C8, hiddenBuddy)),
                                     Item("x" + hiddenDeny, 2, 0, kGroupItem), Item("bob", 1, 3, kBuddyItem)});
  const std::vector<ListItem> items = ReadListItems(body);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].name, "bob");

  lists::BuddyStore store;
  const ListReport report = FileStoredList(store, items);
  EXPECT_EQ(report.buddyList, "Group [Buddies]\r\nbob\r\n");
  EXPECT_EQ(report.blockedUsers, "");
}

TEST(ListParser, TheCountAndTheBytesBoundTheWalk) {
  const std::string a = Item("amy22", 1, 1, kBuddyItem), b = Item("bob11", 1, 2, kBuddyItem);
  EXPECT_EQ(ReadListItems(ListBody({a, b}, 1)).size(), 1u) << "items past the count are not read";
  EXPECT_EQ(ReadListItems(ListBody({a, b}, 9)).size(), 2u) << "a count larger than the list";

  // A second item whose TLV block runs past the end: the first one is kept.
  const std::string cut = std::string(1, '\0') + codec::IntToWord(2) + a + b.substr(0, b.size() - 2) +
                          Hex("00 09 01 02");
  const std::vector<ListItem> kept = ReadListItems(cut);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "amy22");

  EXPECT_TRUE(ReadListItems(Hex("00 00")).empty());
  EXPECT_TRUE(ReadListItems("").empty());
  EXPECT_TRUE(ReadListItems(Hex("00 00 01 00 09 61")).empty()) << "a name cut short";
}

struct FilingCase {
  const char* what;
  std::vector<ListItem> items;
  std::string buddyList;
  std::string blocked;
};

// One list, with the texts it reports.
std::vector<FilingCase> FilingCases() {
  return {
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
}

TEST(ListParser, WhichItemsAreTaken) {
  for (const FilingCase& c : FilingCases()) {
    lists::BuddyStore store;
    const ListReport report = FileStoredList(store, c.items);
    EXPECT_EQ(report.buddyList, c.buddyList) << c.what;
    EXPECT_EQ(report.blockedUsers, c.blocked) << c.what;
  }
}

TEST(ListParser, AListSplitAnywhereReportsWhatTheWholeListDoes) {
  // Servers split long lists over several 13,06, cutting anywhere: between a
  // group item and its buddies too.  After the last part the report is the
  // one of the unsplit list, whichever the cut (and with one item a part).
  for (const FilingCase& c : FilingCases()) {
    for (std::size_t cut = 0; cut <= c.items.size(); ++cut) {
      lists::BuddyStore store;
      FileStoredList(store, {c.items.begin(), c.items.begin() + static_cast<long>(cut)});
      const ListReport report = FileStoredList(store, {c.items.begin() + static_cast<long>(cut), c.items.end()});
      EXPECT_EQ(report.buddyList, c.buddyList) << c.what << ", cut after " << cut;
      EXPECT_EQ(report.blockedUsers, c.blocked) << c.what << ", cut after " << cut;
    }
    lists::BuddyStore store;
    ListReport report;
    for (const ListItem& item : c.items) report = FileStoredList(store, {item});
    EXPECT_EQ(report.buddyList, c.buddyList) << c.what << ", one item a part";
    EXPECT_EQ(report.blockedUsers, c.blocked) << c.what << ", one item a part";
  }
}

struct LoginCase {
  const char* what;
  std::vector<std::vector<ListItem>> lists;  // the 13,06 of one login, in order
  std::string buddyList;                     // reported by the last one
  std::string blocked;
};

TEST(ListParser, LaterListsOfALoginAddToTheEarlierOnes) {
  const std::vector<LoginCase> cases = {
      {"buddies in a later part than their group item",
       {{Group("Buddies", 1), Group("Family", 2), Buddy("bob1", 1)}, {Buddy("mom99", 2), Buddy("amy22", 1)}},
       "Group [Buddies]\r\nbob1\r\namy22\r\nGroup [Family]\r\nmom99\r\n", ""},
      {"a list putting another group first does not hand it the old members",
       {{Group("Buddies", 1), Buddy("bob1", 1)}, {Group("Family", 2), Buddy("mom99", 2), Group("Buddies", 1)}},
       "Group [Buddies]\r\nbob1\r\nGroup [Family]\r\nmom99\r\n", ""},
      {"the same list twice lists every member once",
       {{Group("Buddies", 1), Buddy("bob1", 1), Deny("eve99")}, {Group("Buddies", 1), Buddy("BOB1", 1), Deny("eve99")}},
       "Group [Buddies]\r\nbob1\r\n", "eve99\r\n"},
      {"a group item seen again renames its group and keeps its place",
       {{Group("Buddies", 1), Buddy("bob1", 1), Group("Family", 2), Buddy("mom99", 2)}, {Group("Friends", 1)}},
       "Group [Friends]\r\nbob1\r\nGroup [Family]\r\nmom99\r\n", ""},
      {"a group item taking the name of another group id is skipped",
       {{Group("Buddies", 1), Buddy("bob1", 1)}, {Group("buddies", 2), Buddy("amy22", 2)}},
       "Group [Buddies]\r\nbob1\r\n", ""},
      {"a group item with an invalid name leaves its group as it was",
       {{Group("Buddies", 1), Buddy("bob1", 1)}, {Group("Co-Workers", 1)}}, "Group [Buddies]\r\nbob1\r\n", ""},
      {"blocked users of every part, once each",
       {{Deny("mallory"), Group("Buddies", 1)}, {Deny("eve99"), Deny("MALLORY"), Buddy("bob1", 1)}},
       "Group [Buddies]\r\nbob1\r\n", "mallory\r\neve99\r\n"},
  };
  for (const LoginCase& c : cases) {
    lists::BuddyStore store;
    ListReport report;
    for (const std::vector<ListItem>& list : c.lists) report = FileStoredList(store, list);
    EXPECT_EQ(report.buddyList, c.buddyList) << c.what;
    EXPECT_EQ(report.blockedUsers, c.blocked) << c.what;
  }
}

TEST(ListParser, StoreKeepsTheGroupsOfTheLoginByIdInTheOrderFirstSeen) {
  lists::BuddyStore store;
  FileStoredList(store, {Group("Buddies", 1), Group("Family", 2), Buddy("bob1", 1)});
  ASSERT_EQ(store.Groups().size(), 2u);
  EXPECT_EQ(store.Groups()[0].name, "Buddies");
  EXPECT_EQ(store.Groups()[1].id, Hex("00 02"));

  // The next list of the same login appends to the members already there;
  // the groups it leaves out stay, in their places.
  const ListReport second = FileStoredList(store, {Group("Work", 3), Group("Buddies", 1), Buddy("amy22", 1)});
  EXPECT_EQ(second.buddyList, "Group [Buddies]\r\nbob1\r\namy22\r\n");
  ASSERT_EQ(store.Groups().size(), 3u);
  EXPECT_EQ(store.Groups()[1].name, "Family");
  EXPECT_EQ(store.Groups()[2].name, "Work");
}

TEST(ListParser, StoreKeepsTheItemIdsTheEditsNeed) {
  lists::BuddyStore store;
  FileStoredList(store, {Deny("mallory", 0x0A01), Privacy(0x3C3C), Group("Buddies", 1), Buddy("bob1", 1),
                         ListItem{"icon", codec::IntToWord(0), 0x0B0B, 0x0014}});
  FileStoredList(store, {Deny("Eve 99", 0x0A02), Deny("bad.name", 0x0A03)});
  // Deny ids by screen-name key, also of names the report leaves out.
  EXPECT_EQ(store.DenyIds(), (std::map<std::string, std::uint16_t>{{"mallory", 0x0A01}, {"eve99", 0x0A02},
                                                                 {"bad.name", 0x0A03}}));
  EXPECT_EQ(store.PrivacyId(), std::optional<std::uint16_t>(0x3C3C));
  for (std::uint16_t id : {0x0A01, 0x3C3C, 0x0007, 0x0B0B, 0x0A02, 0x0A03})
    EXPECT_TRUE(store.ItemIds().contains(id)) << id;

  // A later list is the server's word: its ids replace the ones known.
  FileStoredList(store, {Deny("MALLORY", 0x0A04), Privacy(0x3D3D)});
  EXPECT_EQ(store.DenyIds().at("mallory"), 0x0A04);
  EXPECT_EQ(store.PrivacyId(), std::optional<std::uint16_t>(0x3D3D));

  lists::BuddyStore fresh;
  FileStoredList(fresh, {Group("Buddies", 1), Buddy("bob1", 1)});
  EXPECT_FALSE(fresh.PrivacyId().has_value());
  EXPECT_TRUE(fresh.DenyIds().empty());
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
  lists::BuddyStore store;
  EXPECT_EQ(FileStoredList(store, items).buddyList, expected);
  EXPECT_EQ(store.Groups().size(), 150u);
  EXPECT_EQ(store.Groups()[149].id, codec::IntToWord(150));
}

}  // namespace
}  // namespace tolvane::lists
