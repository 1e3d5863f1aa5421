#include "codec/bytes.hpp"
#include "lists/buddy_list.hpp"
#include "support/engine_harness.hpp"

#include <tolvane/event_lines.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BuddyListCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  EngineHarness h;
};

TEST_F(BuddyListCommandsTest, AddBuddyUsesARandomRequestIdEndingIn0008) {
  std::set<std::string> ids;
  for (int i = 0; i < 3; ++i) h.engine().AddBuddy("bob", Hex("00 05"), Hex("12 34"));
  const std::vector<SentFrame> sent = h.TakeFrames(1);
  ASSERT_EQ(sent.size(), 3u);
  for (const SentFrame& f : sent) {
    EXPECT_EQ(f.channel, 2);
    ASSERT_EQ(f.data.size(), 23u);
    EXPECT_EQ(f.data.substr(0, 6), Hex("00 13 00 08 00 00"));
    EXPECT_EQ(f.data.substr(8, 2), Hex("00 08"));
    EXPECT_EQ(f.data.substr(10), Hex("00 03 62 6F 62 00 05 12 34 00 00 00 00"));
    ids.insert(f.data.substr(6, 2));
  }
  EXPECT_GT(ids.size(), 1u) << "three calls drew the same request id";
}

TEST_F(BuddyListCommandsTest, RemoveBuddyStartsAnEditFirst) {
  h.engine().RemoveBuddy("bob", 5, 4660);
  EXPECT_THAT(h.TakeSnacs(1),
              ElementsAre(Hex("00 13 00 11 00 00 00 00 00 11"),
                          Hex("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 00 05 12 34 00 00 00 00")));
}

TEST_F(BuddyListCommandsTest, ValuesThatDoNotFitSendNothing) {
  EXPECT_THROW(h.engine().RemoveBuddy("bob", 65536, 1), std::out_of_range);
  EXPECT_THROW(h.engine().RemoveBuddy("bob", 1, -1), std::out_of_range);
  EXPECT_THROW(h.engine().RemoveBuddy(std::string(65536, 'b'), 1, 1), std::out_of_range);
  EXPECT_THROW(h.engine().AddBuddy(std::string(65536, 'b'), Hex("00 01"), Hex("00 01")), std::out_of_range);
  EXPECT_THROW(h.engine().BlockUser(std::string(65536, 'b')), std::out_of_range);
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

const std::string kBlockHeader = Hex("00 13 00 08 00 00 00 02 00 08");
const std::string kUnblockHeader = Hex("00 13 00 0A 00 00 00 03 00 0A");

std::string Item(const std::string& name, int group, int item, int type) {
  return codec::PrefixWordLen(name) + codec::IntToWord(group) + codec::IntToWord(item) + codec::IntToWord(type) +
         Hex("00 00");
}
std::string ListSnac(const std::vector<std::string>& items) {
  std::string body = std::string(1, '\0') + codec::IntToWord(static_cast<int>(items.size()));
  for (const std::string& i : items) body += i;
  return Snac(codec::snac::kStoredList, body + Hex("00 00 00 00"));
}
std::string DenyItem(const std::string& name, std::uint16_t id) { return Item(name, 0, id, 0x0003); }
// The item id of a 13,08 / 13,0A deny SNAC.
std::uint16_t DenyItemId(const std::string& snac) {
  return static_cast<std::uint16_t>(codec::WordToInt(snac.substr(snac.size() - 6, 2)));
}

TEST_F(BuddyListCommandsTest, BlockAndUnblockSendTheSameItem) {
  h.engine().BlockUser("mallory");
  h.engine().UnblockUser("mallory");
  const std::vector<std::string> sent = h.TakeSnacs(1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].substr(0, 10), kBlockHeader);
  EXPECT_EQ(sent[1].substr(0, 10), kUnblockHeader);
  EXPECT_EQ(sent[0].substr(10), sent[1].substr(10));
  // Name, group 0, the item id, type 3, empty TLV block.
  EXPECT_EQ(sent[0].substr(10), DenyItem("mallory", DenyItemId(sent[0])));
}

TEST_F(BuddyListCommandsTest, EveryDenyItemHasAnIdOfItsOwn) {
  // mallory was blocked by another client, under an id of its own.
  h.DeliverSnac(1, ListSnac({DenyItem("mallory", 0x0A01), Item("Buddies", 1, 0, 0x0001), Item("bob1", 1, 0x0A02, 0),
                             Item("", 0, 0x0A03, 0x0004)}));
  h.TakeSnacs(1);
  h.TakeEvents();

  h.engine().BlockUser("eve12");
  h.engine().BlockUser("carol7");
  h.engine().BlockUser("Carol 7");  // the same user, already denied
  h.engine().BlockUser("mallory");
  std::vector<std::string> sent = h.TakeSnacs(1);
  ASSERT_EQ(sent.size(), 4u);
  const std::uint16_t eve = DenyItemId(sent[0]), carol = DenyItemId(sent[1]);
  EXPECT_EQ(sent[0], kBlockHeader + DenyItem("eve12", eve));
  EXPECT_EQ(sent[1], kBlockHeader + DenyItem("carol7", carol));
  EXPECT_NE(eve, carol);
  for (std::uint16_t taken : {0x0000, 0x0A01, 0x0A02, 0x0A03, 0x1BEA, 0x5426}) {
    EXPECT_NE(eve, taken);
    EXPECT_NE(carol, taken);
  }
  EXPECT_EQ(sent[2], kBlockHeader + DenyItem("Carol 7", carol));
  EXPECT_EQ(sent[3], kBlockHeader + DenyItem("mallory", 0x0A01));

  // Unblocking names the item by its id; a user the engine knows no deny
  // item of, or no longer (unblocked already), gets the old shared id.
  h.engine().UnblockUser("MALLORY");
  h.engine().UnblockUser("carol7");
  h.engine().UnblockUser("zed99");
  h.engine().UnblockUser("mallory");
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(kUnblockHeader + DenyItem("MALLORY", 0x0A01),
                                          kUnblockHeader + DenyItem("carol7", carol),
                                          kUnblockHeader + DenyItem("zed99", 0x1BEA),
                                          kUnblockHeader + DenyItem("mallory", 0x1BEA)));

  // Blocked again, carol gets a new id; eve keeps hers.
  h.engine().BlockUser("carol7");
  h.engine().UnblockUser("eve12");
  sent = h.TakeSnacs(1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(DenyItemId(sent[0]), carol);
  EXPECT_NE(DenyItemId(sent[0]), eve);
  EXPECT_EQ(sent[1], kUnblockHeader + DenyItem("eve12", eve));

  // A new login forgets the ids.
  h.engine().LogOff();
  h.Connect(1);
  h.engine().UnblockUser("eve12");
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(kUnblockHeader + DenyItem("eve12", 0x1BEA)));
}

TEST_F(BuddyListCommandsTest, NewDenyIdsAvoidEveryIdTheListsUse) {
  // Lists in several parts hold items under every id but 0x7000..0x7007, so
  // an id drawn without looking at them would almost surely be taken.
  std::vector<std::string> part;
  for (std::uint32_t id = 1; id <= 0xFFFF; ++id) {
    if (id >= 0x7000 && id <= 0x7007) continue;
    part.push_back(Item("", 0, static_cast<int>(id), 0x0002));
    if (part.size() == 4000) {
      h.DeliverSnac(1, ListSnac(part));
      part.clear();
    }
  }
  h.DeliverSnac(1, ListSnac(part));
  h.TakeSnacs(1);

  std::set<std::uint16_t> ids;
  for (const char* name : {"eve12", "carol7", "zed99"}) h.engine().BlockUser(name);
  for (const std::string& snac : h.TakeSnacs(1)) ids.insert(DenyItemId(snac));
  ASSERT_EQ(ids.size(), 3u);
  for (std::uint16_t id : ids) EXPECT_TRUE(id >= 0x7000 && id <= 0x7007) << id;
}

TEST(FreshItemId, DrawsUntilAnIdIsFree) {
  struct Case {
    const char* what;
    std::set<std::uint16_t> used;
    std::vector<std::string> draws;
    std::uint16_t expected;
  };
  const std::vector<Case> cases = {
      {"the first draw when free", {0x0102}, {Hex("BE EF")}, 0xBEEF},
      {"taken, zero and the default ids are drawn again",
       {0x0102},
       {Hex("01 02"), Hex("00 00"), Hex("1B EA"), Hex("54 26"), Hex("0A 0B")},
       0x0A0B},
      {"after many taken draws, the lowest free id", {0x0001, 0x0002, 0x0102}, {Hex("01 02")}, 0x0003},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    const auto draw = [&] {
      const std::string bytes = c.draws[std::min(next, c.draws.size() - 1)];
      ++next;
      return bytes;
    };
    EXPECT_EQ(lists::FreshItemId(c.used, draw), c.expected) << c.what;
  }
}

TEST_F(BuddyListCommandsTest, SetPrivacyUpdatesTheListsItemOrAddsOne) {
  const auto privacy = [](const char* header, const char* id, const char* mode) {
    return Hex(header) + Hex("00 00 00 00") + Hex(id) + Hex("00 04 00 15 00 CA 00") + Hex(mode) +
           Hex("00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF");
  };
  const char* update = "00 13 00 09 00 00 00 00 00 00";
  const char* add = "00 13 00 08 00 00 00 00 00 08";
  struct Case {
    const char* what;
    std::vector<std::string> list;  // items of the list before the calls; none delivered when empty
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"the list's item, under its own id",
       {Item("", 0, 0x0D31, 0x0004), DenyItem("mallory", 0x5426)},
       {privacy(update, "0D 31", "01 05"), privacy(update, "0D 31", "01 02")}},
      {"a list without one: added once, then updated",
       {Item("Buddies", 1, 0, 0x0001)},
       {privacy(add, "54 26", "01 05"), privacy(update, "54 26", "01 02")}},
      {"before any list", {}, {privacy(add, "54 26", "01 05"), privacy(update, "54 26", "01 02")}},
  };
  for (const Case& c : cases) {
    h.engine().LogOff();
    h.Connect(1);
    if (!c.list.empty()) h.DeliverSnac(1, ListSnac(c.list));
    h.TakeSnacs(1);
    h.engine().SetPrivacy(2);
    h.engine().SetPrivacy(3);
    EXPECT_THAT(h.TakeSnacs(1), ::testing::ElementsAreArray(c.expected)) << c.what;
  }
}

TEST_F(BuddyListCommandsTest, ClosedMainConnectionDropsEveryPacket) {
  h.net().RemoteClose(1);
  h.TakeEvents();
  h.engine().RemoveBuddy("bob", 1, 2);
  const std::vector<std::string> events = h.TakeEvents();
  EXPECT_THAT(events, ElementsAre("DataDropped\t1\t" + EscapeBytes(Hex("00 13 00 11 00 00 00 00 00 11")),
                                  "DataDropped\t1\t" + EscapeBytes(Hex("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 "
                                                                       "00 01 00 02 00 00 00 00"))));
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
