// The server's answers to changes of the stored list (13,0E): matched to the
// change sent with the same request id, reported as ListChangeResult, and
// filed in the store when they accept a group or a buddy.
#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "lists/buddy_list_packets.hpp"
#include "lists/buddy_store.hpp"
#include "support/engine_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 13,0E answering the request id with one status word per item.
std::string Answer(std::uint32_t requestId, const std::vector<int>& codes) {
  std::string body;
  for (int code : codes) body += codec::IntToWord(code);
  return codec::SnacHeader(codec::snac::kStoredListAck, 0, requestId) + body;
}

std::uint32_t RequestIdOf(const std::string& snac) { return codec::ParseSnac(snac).requestId; }

class ListAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  // The one SNAC the last command sent.
  std::string Sent() {
    std::vector<std::string> snacs = h.TakeSnacs(1);
    EXPECT_FALSE(snacs.empty());
    return snacs.empty() ? std::string() : snacs.back();
  }
  EngineHarness h;
};

TEST_F(ListAnswersTest, AGroupAndABuddyAcceptedAreKnownAndARemovedBuddyIsForgotten) {
  h.engine().AddGroup("Work2");
  const std::string group = Sent();
  EXPECT_EQ(RequestIdOf(group), lists::kAddGroupRequestId);
  const std::string groupId = group.substr(10 + 2 + 5, 2);  // after the header and the name
  EXPECT_EQ(h.engine().GetGroupFlag("Work2"), "") << "not before the server accepts it";
  h.DeliverSnac(1, Answer(lists::kAddGroupRequestId, {0}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ListChangeResult\tWork2\t1\t1\t0"));
  EXPECT_EQ(h.engine().GetGroupFlag(" work2 "), groupId);
  EXPECT_LT(static_cast<unsigned char>(groupId[0]), 0x80u);

  h.engine().AddBuddy("Bob", groupId, Hex("12 34"));
  const std::uint32_t addId = RequestIdOf(Sent());
  EXPECT_EQ(h.engine().GetBuddyFlag("bob"), "");
  h.DeliverSnac(1, Answer(addId, {0}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ListChangeResult\tBob\t0\t1\t0"));
  EXPECT_EQ(h.engine().GetBuddyFlag("b o b"), Hex("12 34"));

  h.engine().RemoveBuddy("Bob", static_cast<std::int32_t>(codec::WordToInt(groupId)), 0x1234);
  h.TakeSnacs(1);
  h.DeliverSnac(1, Answer(lists::kRemoveBuddyRequestId, {0}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ListChangeResult\tBob\t0\t3\t0"));
  EXPECT_EQ(h.engine().GetBuddyFlag("bob"), "");
}

TEST_F(ListAnswersTest, RefusalsCarryTheServersCodeAndChangeNothing) {
  struct Case {
    const char* what;
    void (*send)(Tolvane&);
    std::uint32_t requestId;  // 0: read from what was sent
    int code;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"a buddy in a group that does not exist", [](Tolvane& e) { e.AddBuddy("bob", Hex("00 09"), Hex("00 07")); },
       0, 0x000A, "ListChangeResult\tbob\t0\t1\t10"},
      {"a buddy already listed", [](Tolvane& e) { e.AddBuddy("bob", Hex("00 01"), Hex("00 08")); }, 0, 0x0003,
       "ListChangeResult\tbob\t0\t1\t3"},
      {"a full list", [](Tolvane& e) { e.AddGroup("Family"); }, lists::kAddGroupRequestId, 0x000C,
       "ListChangeResult\tFamily\t1\t1\t12"},
      {"a block", [](Tolvane& e) { e.BlockUser("mallory"); }, lists::kBlockRequestId, 0x0003,
       "ListChangeResult\tmallory\t3\t1\t3"},
      {"an unblock of a user not blocked", [](Tolvane& e) { e.UnblockUser("eve"); }, lists::kUnblockRequestId,
       0x0002, "ListChangeResult\teve\t3\t3\t2"},
      {"the privacy item", [](Tolvane& e) { e.SetPrivacy(1); }, lists::kAddPrivacyRequestId, 0x000A,
       "ListChangeResult\t\t4\t1\t10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.send(h.engine());
    const std::uint32_t id = c.requestId != 0 ? c.requestId : RequestIdOf(Sent());
    h.TakeSnacs(1);
    h.DeliverSnac(1, Answer(id, {c.code}));
    EXPECT_THAT(h.TakeEvents(), ElementsAre(c.line));
  }
  EXPECT_EQ(h.engine().GetGroupFlag("Family"), "");
  EXPECT_EQ(h.engine().GetBuddyFlag("bob"), "");
}

TEST_F(ListAnswersTest, AnswersFindTheirChangeByRequestIdWhateverComesBetween) {
  h.engine().AddGroup("Work");
  h.engine().BlockUser("mallory");
  h.TakeSnacs(1);
  // The icon item's answer (a change the list commands did not send), then
  // the block's before the group's: each goes where its request id says.
  h.DeliverSnac(1, Answer(0x00040008, {0}));
  h.DeliverSnac(1, Answer(lists::kBlockRequestId, {0}));
  h.DeliverSnac(1, Answer(lists::kAddGroupRequestId, {0, 0}));
  // The second word of the group's answer finds no change waiting.
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ListChangeResult\tmallory\t3\t1\t0", "ListChangeResult\tWork\t1\t1\t0"));
  // A 13,0E cut inside a status word reports the whole words only.
  h.DeliverSnac(1, Answer(1, {}) + Hex("00"));
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
}

TEST_F(ListAnswersTest, ChangesWaitingAreBoundedAndForgottenAtLogin) {
  const std::size_t sent = lists::BuddyStore::kMostPending + 6;
  for (std::size_t i = 0; i < sent; ++i) h.engine().BlockUser("user" + std::to_string(i));
  h.TakeSnacs(1);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < sent; ++i) {
    h.DeliverSnac(1, Answer(lists::kBlockRequestId, {0}));
    for (const std::string& line : h.TakeEvents()) lines.push_back(line);
  }
  // The six oldest were let go: the answers are matched to the ones kept,
  // and the last six find nothing.
  ASSERT_EQ(lines.size(), lists::BuddyStore::kMostPending);
  EXPECT_EQ(lines.front(), "ListChangeResult\tuser6\t3\t1\t0");
  EXPECT_EQ(lines.back(), "ListChangeResult\tuser69\t3\t1\t0");

  h.engine().AddGroup("Work");
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  h.Connect(1);
  h.DeliverSnac(1, Answer(lists::kAddGroupRequestId, {0}));
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
  EXPECT_EQ(h.engine().GetGroupFlag("Work"), "");
}

TEST_F(ListAnswersTest, AGroupTheListHasIsNotAddedAgain) {
  h.engine().AddGroup("Work");
  h.DeliverSnac(1, Answer(lists::kAddGroupRequestId, {0}));
  h.TakeSnacs(1);
  EXPECT_THROW(h.engine().AddGroup(" work "), std::logic_error);
  for (const char* name : {"Co-Workers", "ab", "a group name that is too long", ""})
    EXPECT_THROW(h.engine().AddGroup(name), std::invalid_argument) << name;
  EXPECT_THAT(h.TakeSnacs(1), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
