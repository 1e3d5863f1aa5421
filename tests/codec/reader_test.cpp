/*
 * Checks a cursor that reads big-endian numbers, length-prefixed strings and raw byte runs from a
 * byte string. A successful read moves the position on, while Peek shows the remaining bytes
 * without moving it. A read that does not fit throws std::out_of_range and leaves the position
 * where it was, so the caller can try a shorter read. Returned bytes point into the input, which
 * must outlive them.
 */
#include "codec/reader.hpp"
#include "support/hex.hpp"


#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::codec {
namespace {

using tolvane::testing::Hex;

TEST(ByteReader, BigEndianNumbers) {
  const std::string s = Hex("01 02 03 04 05 06 07 FF FF FF FF");
  ByteReader r(s);
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x0203);
  EXPECT_EQ(r.U32(), 0x04050607u);
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteReader, ReadsPastTheEndThrowAndConsumeNothing) {
  const std::string s = Hex("01 02 03");
  ByteReader r(s);
  EXPECT_THROW(r.U32(), std::out_of_range);
  EXPECT_EQ(r.Position(), 0u);
  EXPECT_EQ(r.U16(), 0x0102);
  // One byte is left at position 2, so two-byte requests fail while the U8 below still succeeds.
  EXPECT_THROW(r.U16(), std::out_of_range);
  EXPECT_EQ(r.Position(), 2u);
  EXPECT_THROW(r.Bytes(2), std::out_of_range);
  EXPECT_THROW(r.Skip(2), std::out_of_range);
  EXPECT_EQ(r.U8(), 0x03);
  EXPECT_THROW(r.U8(), std::out_of_range);
  // At the end, asking for no bytes or for the rest is valid and gives an empty result.
  EXPECT_EQ(r.Bytes(0), "");
  EXPECT_EQ(r.Rest(), "");
}

TEST(ByteReader, EmptyInput) {
  ByteReader r("");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_THROW(r.U8(), std::out_of_range);
  EXPECT_THROW(r.ByteLenString(), std::out_of_range);
  EXPECT_THROW(r.WordLenString(), std::out_of_range);
  EXPECT_EQ(r.Peek(), "");
}

TEST(ByteReader, LengthPrefixedStrings) {
  const std::string s = Hex("03 61 62 63 00 02 64 65 00 66");
  ByteReader r(s);
  EXPECT_EQ(r.ByteLenString(), "abc");
  EXPECT_EQ(r.WordLenString(), "de");
  EXPECT_EQ(r.ByteLenString(), "");
  EXPECT_EQ(r.Peek(), "f");
  // Two strings of four bytes each, prefixes included, and one lone zero prefix make 4 + 4 + 1 =
  // 9.
  EXPECT_EQ(r.Position(), 9u);
}

// The prefix itself is readable here and only the text is too short. The position must still be 0
// afterwards, so a failed string read may not leave its prefix consumed.
TEST(ByteReader, TruncatedStringsThrowAndConsumeNothing) {
  const std::string a = Hex("05 61 62");
  ByteReader r(a);
  EXPECT_THROW(r.ByteLenString(), std::out_of_range);
  EXPECT_EQ(r.Position(), 0u);
  const std::string b = Hex("00 05 61 62");
  ByteReader w(b);
  EXPECT_THROW(w.WordLenString(), std::out_of_range);
  EXPECT_EQ(w.Position(), 0u);
  const std::string c = Hex("00");
  ByteReader one(c);
  EXPECT_THROW(one.WordLenString(), std::out_of_range);
}

TEST(ByteReader, BytesSkipRestPeek) {
  const std::string s = "abcdef";
  ByteReader r(s);
  EXPECT_EQ(r.Bytes(2), "ab");
  r.Skip(1);
  EXPECT_EQ(r.Peek(), "def");
  EXPECT_EQ(r.Position(), 3u);
  EXPECT_EQ(r.Remaining(), 3u);
  EXPECT_FALSE(r.AtEnd());
  EXPECT_EQ(r.Rest(), "def");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.Rest(), "");
}

TEST(ByteReader, ViewsPointIntoTheInput) {
  const std::string s = "xyz";
  ByteReader r(s);
  std::string_view v = r.Bytes(2);
  EXPECT_EQ(v.data(), s.data());
}

}  // namespace
}  // namespace tolvane::codec
