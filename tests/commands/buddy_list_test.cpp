#include "codec/bytes.hpp"
#include "support/engine_harness.hpp"

#include <tolvane/event_lines.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  // Commands are sent on connection 1, so it has to be up before a test body runs.
  void SetUp() override { h.Connect(1); }
  EngineHarness h;
};

TEST_F(BuddyListCommandsTest, AddBuddyUsesARandomRequestIdEndingIn0008) {
  std::set<std::string> ids;
  for (int i = 0; i < 3; ++i) h.engine().AddBuddy("bob", Hex("00 05"), Hex("12 34"));
  const std::vector<SentFrame> sent = h.TakeFrames(1);
  ASSERT_EQ(sent.size(), 3u);
  // The 23 bytes are the header (10), the name with its length (5) and four words (8). Bytes 6 and
  // 7 are the random part of the request id, so they are cut out of the comparison and collected
  // instead.
  for (const SentFrame& f : sent) {
    EXPECT_EQ(f.channel, 2);
    ASSERT_EQ(f.data.size(), 23u);
    EXPECT_EQ(f.data.substr(0, 6), Hex("00 13 00 08 00 00"));
    EXPECT_EQ(f.data.substr(8, 2), Hex("00 08"));
    EXPECT_EQ(f.data.substr(10), Hex("00 03 62 6F 62 00 05 12 34 00 00 00 00"));
    ids.insert(f.data.substr(6, 2));
  }
  // Two equal draws among three can happen by chance, so the test asks only that they are not all
  // the same.
  EXPECT_GT(ids.size(), 1u) << "three calls drew the same request id";
}

TEST_F(BuddyListCommandsTest, RemoveBuddyStartsAnEditFirst) {
  h.engine().RemoveBuddy("bob", 5, 4660);
  EXPECT_THAT(h.TakeSnacs(1),
              ElementsAre(Hex("00 13 00 11 00 00 00 00 00 11"),
                          Hex("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 00 05 12 34 00 00 00 00")));
}

TEST_F(BuddyListCommandsTest, ValuesThatDoNotFitSendNothing) {
  // RemoveBuddy sends two packets, so its values must be checked before the first one leaves.
  // Otherwise a bad id would put a lone edit start on the connection.
  EXPECT_THROW(h.engine().RemoveBuddy("bob", 65536, 1), std::out_of_range);
  EXPECT_THROW(h.engine().RemoveBuddy("bob", 1, -1), std::out_of_range);
  EXPECT_THROW(h.engine().RemoveBuddy(std::string(65536, 'b'), 1, 1), std::out_of_range);
  EXPECT_THROW(h.engine().AddBuddy(std::string(65536, 'b'), Hex("00 01"), Hex("00 01")), std::out_of_range);
  EXPECT_THROW(h.engine().BlockUser(std::string(65536, 'b')), std::out_of_range);
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

TEST_F(BuddyListCommandsTest, BlockAndUnblockSendTheSameItem) {
  h.engine().BlockUser("mallory");
  h.engine().UnblockUser("mallory");
  h.engine().SetPrivacy(2);
  EXPECT_THAT(h.TakeSnacs(1),
              ElementsAre(Hex("00 13 00 08 00 00 00 02 00 08 00 07 6D 61 6C 6C 6F 72 79 00 00 1B EA 00 03 00 00"),
                          Hex("00 13 00 0A 00 00 00 03 00 0A 00 07 6D 61 6C 6C 6F 72 79 00 00 1B EA 00 03 00 00"),
                          Hex("00 13 00 09 00 00 00 00 00 00 00 00 00 00 54 26 00 04 00 15 00 CA 00 01 05 "
                              "00 CC 00 04 00 00 00 00 00 CB 00 04 FF FF FF FF")));
}

TEST_F(BuddyListCommandsTest, ClosedMainConnectionDropsEveryPacket) {
  h.net().RemoteClose(1);
  // Discards the events of the close, leaving only those of the command.
  h.TakeEvents();
  h.engine().RemoveBuddy("bob", 1, 2);
  const std::vector<std::string> events = h.TakeEvents();
  // Both packets are reported in sending order: losing the edit start does not stop the removal,
  // and the command does not throw.
  EXPECT_THAT(events, ElementsAre("DataDropped\t1\t" + EscapeBytes(Hex("00 13 00 11 00 00 00 00 00 11")),
                                  "DataDropped\t1\t" + EscapeBytes(Hex("00 13 00 0A 00 00 00 00 00 00 00 03 62 6F 62 "
                                                                       "00 01 00 02 00 00 00 00"))));
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
