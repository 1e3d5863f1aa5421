/*
 * Checks the reading of a user block: a name with a one-byte length, a warning word, a TLV count
 * word and that many TLVs. ReadUserInfo takes a ByteReader and leaves it just behind the block, so
 * the caller can read what follows from the same reader. UserClass, SignonTime and OnlineSeconds
 * then look up their TLV by type and return nothing when it is missing or too short. Hand-made
 * blocks cover counts and cuts; captured server frames cover the path from FLAP through SNAC to
 * the block.
 */
#include "codec/userinfo.hpp"

#include "codec/bytes.hpp"
#include "codec/fragments.hpp"
#include "codec/snac.hpp"
#include "codec/flap.hpp"
#include "support/fixtures.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::codec {
namespace {

using tolvane::testing::Hex;
using tolvane::testing::FindFrame;

// bob, warning 0, 3 TLVs: status of four zero bytes first, then the class,
// then the online time; after the block comes a message TLV.
const std::string kBlock =
    Hex("03 62 6F 62 00 00 00 03 00 06 00 04 00 00 00 00 00 01 00 02 00 30 00 0F 00 04 00 00 01 2C");
// A well-formed TLV of type 2. A reader that ignored the count would take it in as a fourth item.
const std::string kAfter = Hex("00 02 00 03 41 42 43");

TEST(ReadUserInfo, ReadsByCountAndSkipsAZeroStatus) {
  const std::string s = kBlock + kAfter;
  ByteReader r(s);
  UserInfo u = ReadUserInfo(r);
  EXPECT_EQ(u.screenName, "bob");
  EXPECT_EQ(u.warningLevel, 0);
  ASSERT_EQ(u.tlvs.Items().size(), 3u);
  EXPECT_EQ(u.tlvs.Value(6), std::string(4, '\0'));
  EXPECT_EQ(u.UserClass(), 0x30);
  // The value 00 00 01 2C is 0x012C, or 300 seconds.
  EXPECT_EQ(u.OnlineSeconds(), 300u);
  EXPECT_FALSE(u.SignonTime().has_value());
  // The reader stands just behind the block.
  EXPECT_EQ(r.Position(), kBlock.size());
  EXPECT_EQ(r.Peek(), kAfter);
}

TEST(ReadUserInfo, WarningLevelAndNoTlvs) {
  const std::string s = Hex("01 7A 00 2A 00 00");
  ByteReader r(s);
  UserInfo u = ReadUserInfo(r);
  EXPECT_EQ(u.screenName, "z");
  EXPECT_EQ(u.warningLevel, 42);
  EXPECT_TRUE(u.tlvs.Items().empty());
  EXPECT_FALSE(u.UserClass().has_value());
  EXPECT_FALSE(u.OnlineSeconds().has_value());
  EXPECT_TRUE(r.AtEnd());
}

// The count makes the walk strict, so each cut from 0 to 29 of the 30 bytes throws, even one that
// falls exactly between two TLVs.
TEST(ReadUserInfo, EveryTruncationThrows) {
  for (std::size_t n = 0; n < kBlock.size(); ++n) {
    ByteReader r(std::string_view(kBlock).substr(0, n));
    EXPECT_THROW(ReadUserInfo(r), std::out_of_range) << "cut at " << n;
  }
}

TEST(ReadUserInfo, CountBeyondTheTlvsThrows) {
  std::string s = kBlock;
  // Offset 7 is the low byte of the count: one length byte, three name bytes and two warning bytes
  // come before the count word.
  s[7] = '\x04';  // four TLVs announced, three present
  ByteReader r(s);
  EXPECT_THROW(ReadUserInfo(r), std::out_of_range);
}

// The block itself is well formed, so reading succeeds. The class has one byte where two are
// enough, and the two times have two and three bytes where four are enough. The accessors then
// return nothing instead of throwing.
TEST(UserInfo, TooShortValuesGiveNothing) {
  const std::string s = Hex("01 61 00 00 00 03 00 01 00 01 30 00 03 00 02 00 01 00 0F 00 03 00 00 01");
  ByteReader r(s);
  UserInfo u = ReadUserInfo(r);
  EXPECT_FALSE(u.UserClass().has_value());
  EXPECT_FALSE(u.SignonTime().has_value());
  EXPECT_FALSE(u.OnlineSeconds().has_value());
}

TEST(UserInfo, SignonTimeAndClassWhereverTheyStand) {
  const std::string s = Hex("02 61 62 00 00 00 02 00 03 00 04 6B 2A AA 11 00 01 00 02 00 10");
  ByteReader r(s);
  UserInfo u = ReadUserInfo(r);
  EXPECT_EQ(u.SignonTime(), 0x6B2AAA11u);
  EXPECT_EQ(u.UserClass(), 0x10);
}

// Real-server fixture: alice's channel-1 message to bob.  The user block
// starts at SNAC offset 20, after cookie (8) and channel (2).
TEST(ReadUserInfo, RealServerIncomingMessage) {
  const std::string frame = FindFrame("bos:bob", "alice sends bob a channel-1 message").bytes;
  FlapView flap = ParseFlap(frame);
  // Ensures that the captured frame is complete, since ParseFlap does not compare the two.
  ASSERT_EQ(flap.length, flap.data.size());
  SnacView snac = ParseSnac(flap.data);
  ASSERT_EQ(snac.family, 4);
  ASSERT_EQ(snac.subtype, 7);
  // whole is used instead of body so that positions count from the start of the SNAC: 10 header
  // bytes, 8 cookie bytes and 2 channel bytes give 20.
  ByteReader r(snac.whole);
  r.Skip(kSnacHeaderSize);
  EXPECT_EQ(r.Bytes(8), Hex("11 22 33 44 55 66 00 00"));
  EXPECT_EQ(r.U16(), 1);  // channel
  ASSERT_EQ(r.Position(), 20u);
  UserInfo u = ReadUserInfo(r);
  EXPECT_EQ(u.screenName, "alice");
  EXPECT_EQ(u.warningLevel, 0);
  ASSERT_EQ(u.tlvs.Items().size(), 4u);
  // The class is not the first TLV; the status holds four zero bytes.
  EXPECT_EQ((*u.tlvs.Items().begin()).type, 0x0003);
  EXPECT_EQ(u.UserClass(), 0x11);
  EXPECT_EQ(u.SignonTime(), 0x6B2AAA11u);
  EXPECT_EQ(u.tlvs.Value(6), std::string(4, '\0'));
  EXPECT_EQ(u.tlvs.Value(0x000D).size(), 144u);
  EXPECT_FALSE(u.OnlineSeconds().has_value());
  // Behind the block: the message TLV and the 4-byte TLV 00 0B 00 00.
  TlvChain rest = TlvChain::Read(r.Rest(), TlvRule::kLenient);
  ASSERT_EQ(rest.Items().size(), 2u);
  EXPECT_TRUE(rest.Has(0x000B));
  // The value of TLV 2 is itself a chain of fragments, which MessageText walks to reach the text.
  EXPECT_EQ(MessageText(rest.Value(2)), "<HTML>hello bob</HTML>");
}

TEST(ReadUserInfo, RealServerNameWithBlank) {
  const std::string frame = FindFrame("bos:bob", "alice proposes a direct IM to bob").bytes;
  SnacView snac = ParseSnac(ParseFlap(frame).data);
  ByteReader r(snac.whole);
  // Jumps over the same header, cookie and channel that the test above reads step by step.
  r.Skip(20);
  UserInfo u = ReadUserInfo(r);
  // The name keeps its blank and capitals as sent; comparing it with "alice" is a job for
  // SameName.
  EXPECT_EQ(u.screenName, "Al Ice");
  EXPECT_EQ(u.UserClass(), 0x10);
  EXPECT_EQ(u.tlvs.Items().size(), 4u);
  TlvChain rest = TlvChain::Read(r.Rest(), TlvRule::kLenient);
  ASSERT_TRUE(rest.Has(5));
  EXPECT_EQ(rest.Value(5).substr(2, 8), Hex("A1 A2 A3 A4 A5 A6 00 00"));
}

}  // namespace
}  // namespace tolvane::codec
