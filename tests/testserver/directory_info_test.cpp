// Directory information on the main service connection (02,09 set, 02,0B
// read) over real loopback TCP.
#include "account_steps.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

// Leaves out 0x0003 and 0x0004, which the reply lists all the same, so reading this listing back
// also covers fields that were never set.
const DirectoryFields kAlice = {{0x0001, "Alice"},   {0x0002, "Smith"}, {0x0006, "us"},
                                {0x0007, "CA"},      {0x0008, "Oakland"}, {0x000C, "ally"},
                                {0x000D, "94601"},   {0x0021, "1 Main St"}};

// The ten fields of a 02,0C body, read by its count, as (type, value).
struct DirectoryReply {
  std::uint16_t status = 0;
  TlvList fields;
};

DirectoryReply ReadDirectoryReply(const std::string& body) {
  codec::ByteReader r(body);
  DirectoryReply reply;
  reply.status = r.U16();
  // The count word is read as an argument, so it is consumed before Read starts on the chain
  // itself.
  const codec::TlvChain chain = codec::TlvChain::Read(r, codec::TlvRule::kStrict, r.U16());
  for (const auto& tlv : chain.Items()) reply.fields.items.emplace_back(tlv.type, std::string(tlv.value));
  // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(r.AtEnd());
  return reply;
}

class DirectoryInfoTest : public ServerFixture {
 protected:
  void SetUp() override {
    alice_ = Alice();
    // A fatal failure in SetUp keeps the test body from running, so the tests use alice_.bos
    // without checking it again.
    ASSERT_NE(alice_.bos, nullptr);
  }

  // Sends the request on client and waits for the reply or an 02,01 error.
  static std::optional<Frame> Ask(RawClient& client, codec::SnacId request, const std::string& body,
                                  std::uint32_t requestId, codec::SnacId reply) {
    client.SendSnac(request, body, requestId);
    // Frames of other kinds are read past and dropped, and the bound ends the loop even if the
    // server keeps sending them. The match is by SNAC id alone, so a caller that must know whether
    // the reply or the error came has to look at IsSnac or the bytes.
    for (int frames = 0; frames < 100; ++frames) {
      auto f = client.Next();
      if (!f) return std::nullopt;
      if (f->IsSnac(reply) || f->IsSnac(codec::snac::kLocationError)) return f;
    }
    return std::nullopt;
  }

  SignedOn alice_;
};

// The whole SNAC is compared, header included, so the request id sent here has to be the one in
// the capture.
TEST_F(DirectoryInfoTest, OwnNameBeforeAnythingWasSet) {
  // The engine's own-name query of the sign-on.
  auto reply = Ask(*alice_.bos, codec::snac::kDirectoryInfoQuery, codec::PrefixByteLen(alice_.name), 0x2020000B,
                   codec::snac::kDirectoryInfo);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(codec::BinToHex(reply->data),
            codec::BinToHex(
                CapturedSnac("bos:alice", "md5 sign-on of alice (5-character name)", codec::snac::kDirectoryInfo)));
}

TEST_F(DirectoryInfoTest, SetThenReadAsTheRealServer) {
  auto ack = Ask(*alice_.bos, codec::snac::kSetDirectoryInfo, SetDirectoryBody(kAlice), 0x00020009,
                 codec::snac::kSetDirectoryInfoReply);
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(codec::BinToHex(ack->data), codec::BinToHex(CapturedSnac("bos:alice", "set directory information",
                                                                     codec::snac::kSetDirectoryInfoReply)));

  auto own = Ask(*alice_.bos, codec::snac::kDirectoryInfoQuery, codec::PrefixByteLen("alice"), 0x0F54000B,
                 codec::snac::kDirectoryInfo);
  ASSERT_TRUE(own.has_value());
  // Kept in a variable because Bob's answer is held against the same bytes below.
  const std::string captured =
      CapturedSnac("bos:alice", "directory information request for alice", codec::snac::kDirectoryInfo);
  EXPECT_EQ(codec::BinToHex(own->data), codec::BinToHex(captured));

  // Anyone else reads the same listing, whatever format he writes the name in.
  SignedOn bob = Bob();
  ASSERT_NE(bob.bos, nullptr);
  // "AL ICE" differs from "alice" in case and by a space, yet has to reach the same account. The
  // request id is that of Alice's own query, since the comparison takes in the SNAC header.
  auto other = Ask(*bob.bos, codec::snac::kDirectoryInfoQuery, codec::PrefixByteLen("AL ICE"), 0x0F54000B,
                   codec::snac::kDirectoryInfo);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(codec::BinToHex(other->data), codec::BinToHex(captured));
}

// Stores the full listing, then a second one with only a city and a nickname. Alice's connection
// is closed before Bob reads, so what he gets comes from the account and not from a live session.
TEST_F(DirectoryInfoTest, SetReplacesTheWholeListingAndOutlivesTheSession) {
  ASSERT_TRUE(
      Ask(*alice_.bos, codec::snac::kSetDirectoryInfo, SetDirectoryBody(kAlice), 1, codec::snac::kSetDirectoryInfoReply)
          .has_value());
  ASSERT_TRUE(Ask(*alice_.bos, codec::snac::kSetDirectoryInfo, SetDirectoryBody({{0x0008, "Berkeley"}, {0x000C, "al"}}),
                  2, codec::snac::kSetDirectoryInfoReply)
                  .has_value());
  alice_.bos->Close();

  SignedOn bob = Bob();
  ASSERT_NE(bob.bos, nullptr);
  auto reply =
      Ask(*bob.bos, codec::snac::kDirectoryInfoQuery, codec::PrefixByteLen("alice"), 3, codec::snac::kDirectoryInfo);
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->IsSnac(codec::snac::kDirectoryInfo));
  const DirectoryReply r = ReadDirectoryReply(reply->Body());
  EXPECT_EQ(r.status, 0x0001);
  // All ten types are expected although the second request named two: unset fields are sent empty,
  // not left out.
  EXPECT_EQ(r.fields.Types(), (std::vector<std::uint16_t>{0x0001, 0x0002, 0x0003, 0x0004, 0x0006, 0x0007,
                                                           0x0008, 0x000C, 0x000D, 0x0021}));
  for (const auto& [type, value] : r.fields.items) {
    SCOPED_TRACE(type);
    // The fields only the first request set have to be empty now: 0x0001 was "Alice" and must read
    // "", while 0x0008 went from "Oakland" to "Berkeley".
    EXPECT_EQ(value, type == 0x0008 ? "Berkeley" : type == 0x000C ? "al" : "");
  }
}

TEST_F(DirectoryInfoTest, UnknownNamesAndDamagedRequestsGetAnError) {
  // Gives the account a known listing first, so the last check can tell whether the damaged
  // request altered it.
  ASSERT_TRUE(
      Ask(*alice_.bos, codec::snac::kSetDirectoryInfo, SetDirectoryBody(kAlice), 1, codec::snac::kSetDirectoryInfoReply)
          .has_value());
  struct Case {
    const char* what;
    codec::SnacId request;
    std::string body;
    std::uint16_t code;
  };
  // The cut-short bodies promise more than they hold: 09 announces nine characters and three
  // follow, and 00 01 00 05 announces a five-byte value for type 0x0001 of which two bytes follow.
  // Both get 0x000E, as a missing name does; only a well-formed name without an account gets
  // 0x0014.
  const std::vector<Case> cases = {
      {"a name nobody registered", codec::snac::kDirectoryInfoQuery, codec::PrefixByteLen("carol"), 0x0014},
      {"no name at all", codec::snac::kDirectoryInfoQuery, "", 0x000E},
      {"a name cut short", codec::snac::kDirectoryInfoQuery, Hex("09 61 6C 69"), 0x000E},
      {"a listing cut short", codec::snac::kSetDirectoryInfo, Hex("00 01 00 05 42 6F"), 0x000E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Adding the subtype makes the id 0x0055000B for a query and 0x00550009 for a set, and the
    // error has to carry it back. With the error as the awaited reply, an ordinary answer is
    // skipped and cannot pass for one.
    auto reply = Ask(*alice_.bos, c.request, c.body, 0x00550000u + c.request.subtype, codec::snac::kLocationError);
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(reply->IsSnac(codec::snac::kLocationError));
    EXPECT_EQ(reply->Snac().requestId, 0x00550000u + c.request.subtype);
    EXPECT_EQ(codec::BinToHex(reply->Body()), codec::BinToHex(codec::IntToWord(c.code)));
  }
  // The damaged 02,09 changed nothing.
  auto reply = Ask(*alice_.bos, codec::snac::kDirectoryInfoQuery, codec::PrefixByteLen("alice"), 0x0F54000B,
                   codec::snac::kDirectoryInfo);
  ASSERT_TRUE(reply.has_value());
  // The cut value was meant for this same field and began with "Bo", so a partly applied request
  // would show here.
  EXPECT_EQ(ReadDirectoryReply(reply->Body()).fields.Get(0x0001), "Alice");
}

}  // namespace
}  // namespace tolvane::testserver::testing
