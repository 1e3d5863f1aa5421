#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <tolvane/event_lines.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kActivation = Hex("00 13 00 07 00 00 00 00 00 00");

std::string Item(const std::string& name, int group, int item, int type, const std::string& block = "") {
  return codec::PrefixWordLen(name) + codec::IntToWord(group) + codec::IntToWord(item) + codec::IntToWord(type) +
         codec::PrefixWordLen(block);
}
// A 13,06; more = true sets SNAC flag 0x0001, the mark of every part of a
// split list but the last.
std::string ListSnac(const std::vector<std::string>& items, bool more = false) {
  std::string body = std::string(1, '\0') + codec::IntToWord(static_cast<int>(items.size()));
  for (const std::string& i : items) body += i;
  return Hex("00 13 00 06") + (more ? Hex("00 01") : Hex("00 00")) + Hex("00 00 00 00") + body + Hex("00 00 00 00");
}
std::string ListEvent(const std::string& buddies, const std::string& blocked) {
  return "IncomingBuddyList\t" + EscapeBytes(buddies) + "\t" + EscapeBytes(blocked);
}

class StoredListTest : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  EngineHarness h;
};

TEST_F(StoredListTest, CapturedListsRaiseTheirEvents) {
  h.DeliverSnac(1, FindFrame("bos:alice", "md5 sign-on of alice", codec::snac::kStoredList).snac());
  EXPECT_THAT(h.TakeEvents(), ElementsAre(ListEvent("", "")));

  h.DeliverSnac(1, FindFrame("bos:alice", "her stored list", codec::snac::kStoredList).snac());
  EXPECT_THAT(h.TakeEvents(), ElementsAre(ListEvent("Group [Buddies]\r\nbob\r\n", "mallory\r\n")));
  EXPECT_EQ(h.engine().GetGroupFlag("Buddies"), Hex("00 01"));
  EXPECT_EQ(h.engine().GetMainGroupFlag(), Hex("00 01"));
}

TEST_F(StoredListTest, ListIsActivatedOncePerLogin) {
  const std::string list = FindFrame("bos:alice", "her stored list", codec::snac::kStoredList).snac();
  h.DeliverSnac(1, list);
  h.DeliverSnac(1, list);
  const std::vector<SentFrame> first = h.TakeFrames(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].channel, 2);
  EXPECT_EQ(first[0].data, kActivation);

  h.engine().Login("alice", "secret1", "auth.test", 5190);
  h.DeliverSnac(1, list);
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(kActivation));
  h.DeliverSnac(1, list);
  EXPECT_THAT(h.TakeSnacs(1), IsEmpty());
}

TEST_F(StoredListTest, ItemLookalikesInTlvBlocksAreNotListed) {
  // Real lists carry member ids, icon hashes and privacy values in TLV
  // blocks; bytes there that look like items are not items.
  const std::string fakeBuddy = Item("evil1", 1, 5, 0x0000);
  const std::string fakeDeny = Item("victim1", 0, 5, 0x0003);
  h.DeliverSnac(1, ListSnac({Item("", 0, 0, 0x0001, codec::MakeTLV(0x00C8, Hex("00 01"))),
                             Item("Buddies", 1, 0, 0x0001, codec::MakeTLV(0x00C8, fakeBuddy)),
                             Item("", 0, 0x5426, 0x0004, codec::MakeTLV(0x00CA, fakeDeny)),
                             Item("bob", 1, 0x1234, 0x0000)}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre(ListEvent("Group [Buddies]\r\nbob\r\n", "")));
}

TEST_F(StoredListTest, SplitListIsReportedOnceWhenItsLastPartIsIn) {
  // The middle part carries Buddies' members too, and starts with Family;
  // the first two parts are flagged "more follows".
  h.DeliverSnac(1, ListSnac({Item("Buddies", 1, 0, 0x0001), Item("bob1", 1, 1, 0x0000), Item("eve99", 0, 2, 0x0003)},
                            true));
  h.DeliverSnac(1, ListSnac({Item("Family", 2, 0, 0x0001), Item("mom99", 2, 4, 0x0000)}, true));
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
  EXPECT_THAT(h.TakeSnacs(1), IsEmpty());
  h.DeliverSnac(1, ListSnac({Item("amy22", 1, 3, 0x0000), Item("bob1", 1, 1, 0x0000)}));
  EXPECT_THAT(h.TakeEvents(),
              ElementsAre(ListEvent("Group [Buddies]\r\nbob1\r\namy22\r\nGroup [Family]\r\nmom99\r\n", "eve99\r\n")));
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(kActivation));
  EXPECT_EQ(h.engine().GetMainGroupFlag(), Hex("00 01"));
  EXPECT_EQ(h.engine().GetGroupFlag("family"), Hex("00 02"));

  // A new login starts from nothing.
  h.engine().LogOff();
  h.Connect(1);
  h.TakeEvents();
  h.DeliverSnac(1, ListSnac({Item("Family", 2, 0, 0x0001), Item("mom99", 2, 4, 0x0000)}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre(ListEvent("Group [Family]\r\nmom99\r\n", "")));
  EXPECT_EQ(h.engine().GetMainGroupFlag(), Hex("00 02"));

  // So does a login made without signing off first.
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  h.DeliverSnac(1, ListSnac({Item("Work", 3, 0, 0x0001), Item("boss1", 3, 5, 0x0000)}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre(ListEvent("Group [Work]\r\nboss1\r\n", "")));
  EXPECT_EQ(h.engine().GetGroupFlag("Family"), "");
}

TEST_F(StoredListTest, ListWithMoreGroupsThanTheOldStoreStillReportsAll) {
  std::vector<std::string> items;
  std::string expected;
  for (int i = 1; i <= 120; ++i) {
    items.push_back(Item("group" + std::to_string(i), i, 0, 0x0001));
    items.push_back(Item("pal" + std::to_string(i), i, 1000 + i, 0x0000));
    expected += "Group [group" + std::to_string(i) + "]\r\npal" + std::to_string(i) + "\r\n";
  }
  h.DeliverSnac(1, ListSnac(items));
  EXPECT_THAT(h.TakeEvents(), ElementsAre(ListEvent(expected, "")));
  EXPECT_EQ(h.engine().GetGroupFlag("Group 120"), codec::IntToWord(120));
}

TEST_F(StoredListTest, GroupsAreKeptByIdAndByNameAcrossRenames) {
  // Renamed, a group gives up its old name, which another id may then take;
  // a name held by another id is refused, whatever its letter case.
  h.DeliverSnac(1, ListSnac({Item("Family", 1, 0, 0x0001), Item("Work", 2, 0, 0x0001), Item("mom99", 1, 1, 0x0000),
                             Item("boss1", 2, 2, 0x0000), Item("pal11", 3, 3, 0x0000)},
                            true));
  h.DeliverSnac(1, ListSnac({Item("Kin", 1, 0, 0x0001), Item(" family ", 3, 0, 0x0001), Item("WORK", 1, 0, 0x0001),
                             Item("KIN", 2, 0, 0x0001)}));
  EXPECT_THAT(h.TakeEvents(),
              ElementsAre(ListEvent("Group [Kin]\r\nmom99\r\nGroup [Work]\r\nboss1\r\nGroup [ family ]\r\npal11\r\n", "")));
  EXPECT_EQ(h.engine().GetGroupFlag("Family"), Hex("00 03"));
  EXPECT_EQ(h.engine().GetGroupFlag("kin"), Hex("00 01"));
}

TEST_F(StoredListTest, GroupLookups) {
  EXPECT_EQ(h.engine().GetMainGroupFlag(), "");
  EXPECT_EQ(h.engine().GetGroupFlag("Buddies"), "");

  h.DeliverSnac(1, ListSnac({Item("buddylist", 4, 0, 0x0001), Item("Family", 7, 0, 0x0001)}));
  EXPECT_EQ(h.engine().GetGroupFlag("Buddy List"), Hex("00 04"));
  EXPECT_EQ(h.engine().GetGroupFlag("FAMILY"), Hex("00 07"));
  EXPECT_EQ(h.engine().GetGroupFlag("Friends"), "");
  EXPECT_EQ(h.engine().GetMainGroupFlag(), Hex("00 04"));

  // A later list of the login adds its groups after the known ones and
  // renames the ones it shows again; the first group stays the main one.
  h.DeliverSnac(1, ListSnac({Item("Work", 9, 0, 0x0001), Item("Relatives", 7, 0, 0x0001)}));
  EXPECT_EQ(h.engine().GetMainGroupFlag(), Hex("00 04"));
  EXPECT_EQ(h.engine().GetGroupFlag("Work"), Hex("00 09"));
  EXPECT_EQ(h.engine().GetGroupFlag("buddylist"), Hex("00 04"));
  EXPECT_EQ(h.engine().GetGroupFlag("Relatives"), Hex("00 07"));
  EXPECT_EQ(h.engine().GetGroupFlag("Family"), "");

  h.engine().LogOff();
  EXPECT_EQ(h.engine().GetMainGroupFlag(), "");
  EXPECT_EQ(h.engine().GetGroupFlag("Work"), "");
}

TEST_F(StoredListTest, DamagedListsKeepTheirWholeItems) {
  // Three items announced, the third cut inside its fixed words.
  const std::string cut = std::string(1, '\0') + codec::IntToWord(3) + Item("Buddies", 1, 0, 0x0001) +
                          Item("bob1", 1, 1, 0x0000) + Item("amy22", 1, 2, 0x0000).substr(0, 9);
  h.DeliverSnac(1, Snac(codec::snac::kStoredList, cut));
  h.DeliverSnac(1, Snac(codec::snac::kStoredList));
  // An empty 13,06 adds nothing: it reports what the login knows so far.
  EXPECT_THAT(h.TakeEvents(), ElementsAre(ListEvent("Group [Buddies]\r\nbob1\r\n", ""),
                                          ListEvent("Group [Buddies]\r\nbob1\r\n", "")));
}

TEST_F(StoredListTest, OnlyTheMainConnectionCarriesTheList) {
  h.Connect(2);
  h.DeliverSnac(2, FindFrame("bos:alice", "her stored list", codec::snac::kStoredList).snac());
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
  EXPECT_THAT(h.TakeSnacs(1), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
