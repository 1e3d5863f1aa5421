#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "support/admin_flow.hpp"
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

class SearchRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  EngineHarness h;
};

TEST_F(SearchRepliesTest, CapturedEmailSearches) {
  h.engine().FindByEmail("alice@example.com");
  h.Deliver(1, FindFrame("bos:alice", "search by e-mail (found)", codec::snac::kFindByEmailReply).bytes);
  // The address is forgotten after each reply.
  h.Deliver(1, FindFrame("bos:alice", "search by e-mail (found)", codec::snac::kFindByEmailReply).bytes);
  h.engine().FindByEmail("nobody@example.com");
  h.Deliver(1, FindFrame("bos:alice", "search by e-mail (not found)", codec::snac::kUserLookupError).bytes);
  h.Deliver(1, FindFrame("bos:alice", "search by e-mail (found)", codec::snac::kFindByEmailReply).bytes);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingUserNamesOnEmail\talice@example.com\tAl Ice\\x0D\\x0A\t1",
                                          "IncomingUserNamesOnEmail\t\tAl Ice\\x0D\\x0A\t1",
                                          "RequestError\t1\t10\t2\t20\tNo match", "Error\tNo match",
                                          "IncomingUserNamesOnEmail\tERR\tERR\t0",
                                          "IncomingUserNamesOnEmail\t\tAl Ice\\x0D\\x0A\t1"));
}

TEST_F(SearchRepliesTest, EmailSearchCountsTheNames) {
  // Request id 00 01 00 01 and a one-letter name (length word 00 01): only
  // the names count.
  h.engine().FindByEmail("a@b.c");
  h.DeliverSnac(1, Hex("00 0A 00 03 00 00 00 01 00 01") + codec::MakeTLV(0x0001, "Al Ice") +
                       codec::MakeTLV(0x0001, "X") + codec::MakeTLV(0x0001, "bob"));
  h.DeliverSnac(1, Snac(codec::snac::kFindByEmailReply));
  EXPECT_THAT(h.TakeEvents(),
              ElementsAre("IncomingUserNamesOnEmail\ta@b.c\tAl Ice\\x0D\\x0AX\\x0D\\x0Abob\\x0D\\x0A\t3",
                          "IncomingUserNamesOnEmail\t\t\t0"));
}

TEST_F(SearchRepliesTest, CapturedDirectorySearches) {
  h.engine().FindByInformation("Alice", "", "", "", "", "", "", "", "", "");
  OpenService(h, 2, DirectoryCapture());
  for (const CapturedFrame& f :
       FindFrames("odir", "by first name, then by interest", codec::snac::kDirectorySearchReply))
    h.Deliver(2, f.bytes);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingUsersFound\tAl Ice\\x0D\\x0A", "IncomingNoUsersFound"));
  EXPECT_THAT(h.TakeFrames(2), IsEmpty());
  EXPECT_NE(h.net().At(2), nullptr) << "the search connection stays open";
}

std::string Result(const std::vector<std::string>& tlvs) {
  std::string r = codec::IntToWord(static_cast<int>(tlvs.size()));
  for (const std::string& t : tlvs) r += t;
  return r;
}

TEST_F(SearchRepliesTest, DirectorySearchReadsEveryResult) {
  h.Connect(2);
  // A city of nine letters writes the length word 00 09 ahead of the first
  // screen name.
  h.DeliverSnac(2, Snac(codec::snac::kDirectorySearchReply,
                        Hex("00 05 00 00 00 03") +
                            Result({codec::MakeTLV(0x0008, "Cleveland"), codec::MakeTLV(0x0009, "bob")}) +
                            Result({codec::MakeTLV(0x0001, "Ann")}) +
                            Result({codec::MakeTLV(0x0009, "Al Ice"), codec::MakeTLV(0x0007, "OH")})));
  // A result count beyond the results that are there.
  h.DeliverSnac(2, Snac(codec::snac::kDirectorySearchReply,
                        Hex("00 05 00 00 00 04") + Result({codec::MakeTLV(0x0009, "amy22")})));
  h.DeliverSnac(2, Snac(codec::snac::kDirectorySearchReply, Hex("00 05")));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingUsersFound\tbob\\x0D\\x0AAl Ice\\x0D\\x0A",
                                          "IncomingUsersFound\tamy22\\x0D\\x0A", "IncomingNoUsersFound"));
}

std::string DirectoryEvent(const std::vector<std::string>& args) {
  std::string line = "IncomingDirectoryInfo";
  for (const std::string& a : args) line += "\t" + EscapeBytes(a);
  return line;
}

TEST_F(SearchRepliesTest, CapturedDirectoryInformation) {
  // The reply to the own-name query of the sign-on: nobody asked yet.
  h.Deliver(1, FindFrame("bos:alice", "md5 sign-on of alice", codec::snac::kDirectoryInfo).bytes);
  h.engine().SendDirectoryInfoRequest("alice");
  h.Deliver(1, FindFrame("bos:alice", "directory information request for alice", codec::snac::kDirectoryInfo).bytes);
  h.Deliver(1, FindFrame("bos:alice", "md5 sign-on of alice", codec::snac::kDirectoryInfo).bytes);
  EXPECT_THAT(h.TakeEvents(),
              ElementsAre(DirectoryEvent({"", "", "", "", "", "", "", "", "", "", ""}),
                          DirectoryEvent({"alice", "Alice", "Smith", "", "", "us", "CA", "Oakland", "ally", "94601",
                                          "1 Main St"}),
                          DirectoryEvent({"alice", "", "", "", "", "", "", "", "", "", ""})));
}

TEST_F(SearchRepliesTest, DirectoryInformationWithTwoFields) {
  h.engine().SendDirectoryInfoRequest("bob");
  h.DeliverSnac(1, Snac(codec::snac::kDirectoryInfo,
                        Hex("00 01 00 02") + codec::MakeTLV(0x0001, "Bob") + codec::MakeTLV(0x0008, "Austin")));
  h.DeliverSnac(1, Snac(codec::snac::kDirectoryInfo));
  EXPECT_THAT(h.TakeEvents(),
              ElementsAre(DirectoryEvent({"bob", "Bob", "", "", "", "", "", "Austin", "", "", ""}),
                          DirectoryEvent({"bob", "", "", "", "", "", "", "", "", "", ""})));
}

TEST_F(SearchRepliesTest, RepliesOnTheWrongConnectionClassAreIgnored) {
  h.Connect(2);
  h.Deliver(2, FindFrame("bos:alice", "search by e-mail (found)", codec::snac::kFindByEmailReply).bytes);
  h.Deliver(2, FindFrame("bos:alice", "directory information request for alice", codec::snac::kDirectoryInfo).bytes);
  h.Deliver(1, FindFrame("odir", "by first name, then by interest", codec::snac::kDirectorySearchReply).bytes);
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
