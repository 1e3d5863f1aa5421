// The one handler table: each (connection class, command) has at most one
// row, the lookup finds exactly the rows there are, and each request kind
// has at most one service action.
#include "dispatch/handler_map.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace tolvane::dispatch {
namespace {

namespace snac = codec::snac;

// Walks the table directly and does not use FindHandler, so the lookup is not checked against
// itself.
bool IsARow(ConnectionClass cls, codec::SnacId id) {
  for (const HandlerRow& row : HandlerRows())
    if (row.cls == cls && row.id == id) return true;
  return false;
}

TEST(HandlerMap, EveryRowIsFoundAndNoKeyHasTwo) {
  std::set<std::pair<ConnectionClass, std::uint32_t>> keys;
  for (const HandlerRow& row : HandlerRows()) {
    EXPECT_TRUE(keys.emplace(row.cls, row.id.Key()).second)
        << "twice: " << static_cast<int>(row.cls) << " " << std::hex << row.id.Key();
    // A null handler would equal the result of a failed lookup and let the next check pass for a
    // row that cannot be found.
    ASSERT_NE(row.handler, nullptr);
    EXPECT_EQ(FindHandler(row.cls, row.id), row.handler) << std::hex << row.id.Key();
    EXPECT_EQ(FindHandler(ConnectionClass::Authorization, row.id), nullptr)
        << "the authorization connection is handled whole, by sign-on";
    // The commands next to a row are not found by it.
    for (const int step : {-1, 1}) {
      // The cast wraps at 16 bits, so the step below subtype 0 gives 0xFFFF and the key stays
      // within its family.
      const codec::SnacId near{row.id.family, static_cast<std::uint16_t>(row.id.subtype + step)};
      // A neighbour may be a row of its own; it is then checked on its own turn and must not be
      // expected to be missing.
      if (!IsARow(row.cls, near)) {
        EXPECT_EQ(FindHandler(row.cls, near), nullptr) << std::hex << near.Key();
      }
    }
  }
  // With an empty table the loop would check nothing and pass; the lower bound rules that out and
  // leaves room for more rows.
  EXPECT_GE(keys.size(), 30u);
}

// The same command can have a row for one class, for both, or for neither of those tried here: the
// versions reply is handled on main and service connections, an incoming message only on the main
// one.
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

TEST(HandlerMap, EachRequestKindHasAtMostOneServiceAction) {
  std::set<RequestKind> kinds;
  for (const ServiceActionRow& row : ServiceActionRows()) {
    // The insert reports false for a kind already seen, which shows a duplicate even where both
    // rows name the same action.
    EXPECT_TRUE(kinds.insert(row.kind).second) << static_cast<int>(row.kind);
    EXPECT_EQ(FindServiceAction(row.kind), row.action);
  }
  // These kinds have no row, and the lookup must answer null for them, so callers have to expect a
  // null action.
  for (RequestKind none : {RequestKind::None, RequestKind::ChatCreate})
    EXPECT_EQ(FindServiceAction(none), nullptr) << static_cast<int>(none);
  // Both icon kinds open the one buddy-art connection and act alike on it.
  EXPECT_NE(FindServiceAction(RequestKind::BuddyIcon), nullptr);
  EXPECT_EQ(FindServiceAction(RequestKind::BuddyIcon), FindServiceAction(RequestKind::BartCustom));
}

// The class depends on the index alone: 0 is the authorization connection, 1 the main one, and
// higher indexes are service connections, tested at 2 and at 1000.
TEST(HandlerMap, ConnectionClassesFollowTheIndex) {
  EXPECT_EQ(ClassOf(0), ConnectionClass::Authorization);
  EXPECT_EQ(ClassOf(1), ConnectionClass::Main);
  EXPECT_EQ(ClassOf(2), ConnectionClass::Service);
  EXPECT_EQ(ClassOf(1000), ConnectionClass::Service);
}

}  // namespace
}  // namespace tolvane::dispatch
