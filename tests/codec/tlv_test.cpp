#include "codec/tlv.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/test_util.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::codec {
namespace {

using test::H;

TEST(MakeTLV, Cases) {
  EXPECT_EQ(MakeTLV(1, "ab"), H("00 01 00 02 61 62"));
  EXPECT_EQ(MakeTLV(0x0025, ""), H("00 25 00 00"));
  EXPECT_EQ(MakeTLV(65535, "x"), H("FF FF 00 01 78"));
  EXPECT_EQ(MakeTLV(2, std::string(65535, 'x')).substr(0, 4), H("00 02 FF FF"));
  EXPECT_THROW(MakeTLV(65536, ""), std::out_of_range);
  EXPECT_THROW(MakeTLV(-1, ""), std::out_of_range);
  EXPECT_THROW(MakeTLV(2, std::string(65536, 'x')), std::out_of_range);
}

TEST(FindTLV, RawSearchMatchesInsideAHeader) {
  // 00 05 first occurs as the length field of a TLV of type 1.
  EXPECT_EQ(FindTLV(H("00 01 00 05 00 02 41 42"), 5), "AB");
}

TEST(FindTLV, NotFoundIsEmpty) {
  EXPECT_EQ(FindTLV(H("00 01 00 02 41 42"), 7), "");
  EXPECT_EQ(FindTLV("", 1), "");
}

TEST(FindTLV, ValueRunningPastTheEndIsCut) {
  EXPECT_EQ(FindTLV(H("00 02 00 09 41 42 43"), 2), "ABC");
}

TEST(FindTLV, MissingLengthBytes) {
  EXPECT_EQ(FindTLV(H("00 02"), 2), "");
  EXPECT_EQ(FindTLV(H("00 02 00"), 2), "");
  EXPECT_EQ(FindTLV(H("00 02 00 01"), 2), "");
  // One length byte 01 reads as 256; nothing follows.
  EXPECT_EQ(FindTLV(H("41 00 02 01"), 2), "");
}

TEST(FindTLV, FirstOccurrenceWins) {
  EXPECT_EQ(FindTLV(H("00 03 00 01 41 00 03 00 01 42"), 3), "A");
  // The type may straddle the end of a value and the next header.
  EXPECT_EQ(FindTLV(H("00 01 00 01 07 00 02 01 42"), 0x0700), "B");  // length 02 01
}

TEST(FindTLV, TypeOutOfRangeThrows) { EXPECT_THROW(FindTLV("abc", 70000), std::out_of_range); }

TEST(FindAllTLVs, TwoValuesInOrder) {
  const std::string s = H("00 01 00 01 58 00 05 00 01 41 00 05 00 01 42");
  EXPECT_EQ(FindAllTLVs(s, 5), "A\r\nB\r\n");
}

TEST(FindAllTLVs, NotFoundIsEmpty) { EXPECT_EQ(FindAllTLVs(H("00 01 00 01 58"), 5), ""); }

TEST(FindAllTLVs, OriginalRemovalStepCanSwallowTheSecondHeader) {
  // The removal text is the first three bytes 00 05 00; it also occurs as the
  // start of the second TLV, so both headers vanish and only A is found.
  const std::string s = H("00 05 00 01 41 00 05 00 01 42");
  EXPECT_EQ(FindAllTLVs(s, 5), "A\r\n");
}

TEST(FindAllTLVs, EmptyValueEndsTheHarvest) {
  const std::string s = H("AA 00 05 00 00 00 05 00 01 42");
  EXPECT_EQ(FindAllTLVs(s, 5), "");
}

TEST(FindAllTLVs, ThreeValues) {
  const std::string s = H("00 09 00 00 00 07 00 02 61 62 00 07 00 01 63 00 07 00 01 64");
  EXPECT_EQ(FindAllTLVs(s, 7), "ab\r\nc\r\nd\r\n");
}

TEST(TlvChain, ParseWalksFromTheFirstByte) {
  // 00 05 inside the first value must not be taken as a TLV.
  const std::string s = H("00 01 00 02 00 05 00 05 00 01 41 00 06 00 00");
  TlvChain c = TlvChain::Parse(s);
  ASSERT_EQ(c.Items().size(), 3u);
  EXPECT_EQ(c.Items()[0].type, 1);
  EXPECT_EQ(c.Items()[0].value, H("00 05"));
  EXPECT_EQ(c.Value(5), "A");
  EXPECT_TRUE(c.Has(6));
  EXPECT_EQ(c.Find(6).value(), "");
  EXPECT_FALSE(c.Has(7));
  EXPECT_FALSE(c.Find(7).has_value());
  EXPECT_EQ(c.Value(7), "");
}

TEST(TlvChain, ParseKeepsACutLastValue) {
  const std::string s = H("00 01 00 01 41 00 02 00 09 42 43");
  TlvChain c = TlvChain::Parse(s);
  ASSERT_EQ(c.Items().size(), 2u);
  EXPECT_EQ(c.Value(2), "BC");
}

TEST(TlvChain, ParseIgnoresFewerThanFourTrailingBytes) {
  for (const char* tail : {"00", "00 02", "00 02 00"}) {
    const std::string s = H(std::string("00 01 00 01 41 ") + tail);
    TlvChain c = TlvChain::Parse(s);
    EXPECT_EQ(c.Items().size(), 1u) << tail;
  }
  EXPECT_TRUE(TlvChain::Parse("").Items().empty());
  EXPECT_TRUE(TlvChain::Parse("abc").Items().empty());
}

TEST(TlvChain, FindAllAndFirstWins) {
  const std::string s = H("00 03 00 01 41 00 04 00 00 00 03 00 01 42");
  TlvChain c = TlvChain::Parse(s);
  EXPECT_EQ(c.Value(3), "A");
  auto all = c.FindAll(3);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], "A");
  EXPECT_EQ(all[1], "B");
  EXPECT_TRUE(c.FindAll(9).empty());
}

TEST(TlvChain, ReadCountedStopsBehindTheLastTlv) {
  const std::string s = H("00 01 00 01 41 00 02 00 00 FF EE");
  ByteReader r(s);
  TlvChain c = TlvChain::ReadCounted(r, 2);
  EXPECT_EQ(c.Items().size(), 2u);
  EXPECT_EQ(r.Position(), 9u);
  EXPECT_EQ(r.Peek(), H("FF EE"));
}

TEST(TlvChain, ReadCountedZero) {
  ByteReader r("abc");
  EXPECT_TRUE(TlvChain::ReadCounted(r, 0).Items().empty());
  EXPECT_EQ(r.Position(), 0u);
}

TEST(TlvChain, ReadCountedThrowsWhenCutShort) {
  const std::string s = H("00 01 00 01 41 00 02 00 03 42 43 44");
  {
    ByteReader r(s);
    EXPECT_THROW(TlvChain::ReadCounted(r, 3), std::out_of_range);  // count not reached
  }
  for (std::size_t n = 1; n < s.size(); ++n) {
    if (n == 5) continue;  // exactly one whole TLV
    ByteReader r(std::string_view(s).substr(0, n));
    EXPECT_THROW(TlvChain::ReadCounted(r, n < 5 ? 1 : 2), std::out_of_range) << n;
  }
}

TEST(TlvChain, HugeCountDoesNotPreallocate) {
  const std::string s = H("00 01 00 00");
  ByteReader r(s);
  EXPECT_THROW(TlvChain::ReadCounted(r, static_cast<std::size_t>(-1)), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::codec
