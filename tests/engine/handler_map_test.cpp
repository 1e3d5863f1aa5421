// The one handler table: each (connection class, command) has at most one
// row, the lookup finds exactly the rows there are, and each rendezvous kind
// has one owner.
#include "engine/handler_map.hpp"

#include "rendezvous/capabilities.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <utility>

namespace tolvane::detail {
namespace {

namespace snac = codec::snac;

// Scans the table directly instead of calling FindHandler, so the check on neighbouring commands
// does not lean on the lookup it is testing.
bool IsARow(ConnectionClass cls, codec::SnacId id) {
  for (const HandlerRow& row : HandlerRows())
    if (row.cls == cls && row.id == id) return true;
  return false;
}

// Walks the table itself, so a new row is covered without touching this test.
TEST(HandlerMap, EveryRowIsFoundAndNoKeyHasTwo) {
  std::set<std::pair<ConnectionClass, std::uint32_t>> keys;
  for (const HandlerRow& row : HandlerRows()) {
    // emplace reports false when the pair is already in the set, which is how a second row for the
    // same class and command shows up.
    EXPECT_TRUE(keys.emplace(row.cls, row.id.Key()).second)
        << "twice: " << static_cast<int>(row.cls) << " " << std::hex << row.id.Key();
    // Has to come before the lookup: FindHandler gives null for a miss, so a row with a null
    // handler would compare equal to a row that was not found.
    ASSERT_NE(row.handler, nullptr);
    EXPECT_EQ(FindHandler(row.cls, row.id), row.handler) << std::hex << row.id.Key();
    EXPECT_EQ(FindHandler(ConnectionClass::Authorization, row.id), nullptr)
        << "the authorization connection is handled whole, by sign-on";
    // The commands next to a row are not found by it.
    for (const int step : {-1, 1}) {
      // For 04,07 this tries 04,06 and 04,08. The cast wraps, so a subtype of 0 stepped down
      // becomes 0xFFFF.
      const codec::SnacId near{row.id.family, static_cast<std::uint16_t>(row.id.subtype + step)};
      // A neighbour may be a row in its own right, and then finding it is correct.
      if (!IsARow(row.cls, near)) {
        EXPECT_EQ(FindHandler(row.cls, near), nullptr) << std::hex << near.Key();
      }
    }
  }
  // With an empty table the loop above would check nothing and pass; this lower bound prevents
  // that.
  EXPECT_GE(keys.size(), 30u);
}

// Spells out expected answers independently of the table's contents, which the row-by-row test
// cannot do: a row filed under the wrong class would pass there and fail here.
TEST(HandlerMap, CommandsAreHandledOnlyOnTheirConnectionClass) {
  struct Case {
    ConnectionClass cls;
    codec::SnacId id;
    bool handled;
  } cases[] = {
      {ConnectionClass::Main, snac::kIncomingMessage, true},
      {ConnectionClass::Service, snac::kIncomingMessage, false},
      {ConnectionClass::Service, snac::kIncomingChatMessage, true},
      {ConnectionClass::Main, snac::kIncomingChatMessage, false},
      {ConnectionClass::Service, snac::kRoomInfo, false},
      {ConnectionClass::Main, snac::kVersionsReply, true},
      {ConnectionClass::Service, snac::kVersionsReply, true},
      {ConnectionClass::Service, snac::kServiceRedirect, false},
      {ConnectionClass::Main, snac::kAdminError, false},
      {ConnectionClass::Main, snac::kBartUploadReply, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindHandler(c.cls, c.id) != nullptr, c.handled)
        << static_cast<int>(c.cls) << " " << std::hex << c.id.Key();
}

// The position in the list matters for the first two kinds, direct IM and then file transfer; the
// buddy icon kind only has to be present.
TEST(HandlerMap, EachRendezvousKindIsOwnedOnceAndRefusalsAskDirectImFirst) {
  // The set holds views, not copies, so the guid characters must outlive it.
  std::set<std::string_view> guids;
  for (const rendezvous::KindRow& kind : RendezvousKinds()) {
    EXPECT_TRUE(guids.insert(kind.guid).second) << kind.guid;
    EXPECT_NE(kind.message, nullptr) << kind.guid;
  }
  const auto kinds = RendezvousKinds();
  // Stops the test before the indexing below could read past a shorter list.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds[0].guid, rendezvous::kDirectImGuid);
  EXPECT_EQ(kinds[1].guid, rendezvous::kFileTransferGuid);
  EXPECT_TRUE(guids.count(rendezvous::kBuddyIconGuid));
}

// Only indexes 0 and 1 are special; 1000 checks that high indexes still count as service
// connections.
TEST(HandlerMap, ConnectionClassesFollowTheIndex) {
  EXPECT_EQ(core::ClassOf(0), ConnectionClass::Authorization);
  EXPECT_EQ(core::ClassOf(1), ConnectionClass::Main);
  EXPECT_EQ(core::ClassOf(2), ConnectionClass::Service);
  EXPECT_EQ(core::ClassOf(1000), ConnectionClass::Service);
}

}  // namespace
}  // namespace tolvane::detail
