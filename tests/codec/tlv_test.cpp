#include "codec/tlv.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::codec {
namespace {

using tolvane::testing::Hex;

// The type and the length are big-endian words in front of the value. Each must fit 16 bits, and a
// larger or negative number throws instead of wrapping.
TEST(MakeTLV, Cases) {
  EXPECT_EQ(MakeTLV(1, "ab"), Hex("00 01 00 02 61 62"));
  EXPECT_EQ(MakeTLV(0x0025, ""), Hex("00 25 00 00"));
  EXPECT_EQ(MakeTLV(65535, "x"), Hex("FF FF 00 01 78"));
  EXPECT_EQ(MakeTLV(2, std::string(65535, 'x')).substr(0, 4), Hex("00 02 FF FF"));
  EXPECT_THROW(MakeTLV(65536, ""), std::out_of_range);
  EXPECT_THROW(MakeTLV(-1, ""), std::out_of_range);
  EXPECT_THROW(MakeTLV(2, std::string(65536, 'x')), std::out_of_range);
}












// A raw search for type 5 would match at offset 4, inside the first value, read 00 05 as the
// length and return 00 01 41 00 06. The walk steps over that value and finds the real TLV at
// offset 6.
TEST(TlvChain, LenientWalksFromTheFirstByte) {
  // 00 05 inside the first value must not be taken as a TLV.
  const std::string s = Hex("00 01 00 02 00 05 00 05 00 01 41 00 06 00 00");
  TlvChain c = TlvChain::Read(s, TlvRule::kLenient);
  ASSERT_EQ(c.Items().size(), 3u);
  EXPECT_EQ((*c.Items().begin()).type, 1);
  EXPECT_EQ((*c.Items().begin()).value, Hex("00 05"));
  EXPECT_EQ(c.Value(5), "A");
  EXPECT_TRUE(c.Has(6));
  // Find separates a present empty value from an absent type; Value returns an empty string for
  // both, as type 7 shows below.
  EXPECT_EQ(c.Find(6).value(), "");
  EXPECT_FALSE(c.Has(7));
  EXPECT_FALSE(c.Find(7).has_value());
  EXPECT_EQ(c.Value(7), "");
}

TEST(TlvChain, LenientKeepsACutLastValue) {
  const std::string s = Hex("00 01 00 01 41 00 02 00 09 42 43");
  TlvChain c = TlvChain::Read(s, TlvRule::kLenient);
  ASSERT_EQ(c.Items().size(), 2u);
  EXPECT_EQ(c.Value(2), "BC");
}

// A header takes four bytes, so one to three leftover bytes cannot start a TLV. The lenient rule
// drops them and keeps the whole TLV before them.
TEST(TlvChain, LenientIgnoresFewerThanFourTrailingBytes) {
  for (const char* tail : {"00", "00 02", "00 02 00"}) {
    const std::string s = Hex(std::string("00 01 00 01 41 ") + tail);
    TlvChain c = TlvChain::Read(s, TlvRule::kLenient);
    EXPECT_EQ(c.Items().size(), 1u) << tail;
  }
  EXPECT_TRUE(TlvChain::Read("", TlvRule::kLenient).Items().empty());
  EXPECT_TRUE(TlvChain::Read("abc", TlvRule::kLenient).Items().empty());
}

TEST(TlvChain, FindAllAndFirstWins) {
  const std::string s = Hex("00 03 00 01 41 00 04 00 00 00 03 00 01 42");
  TlvChain c = TlvChain::Read(s, TlvRule::kLenient);
  EXPECT_EQ(c.Value(3), "A");
  auto all = c.FindAll(3);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], "A");
  EXPECT_EQ(all[1], "B");
  EXPECT_TRUE(c.FindAll(9).empty());
}

TEST(TlvChain, StrictCountStopsBehindTheLastTlv) {
  const std::string s = Hex("00 01 00 01 41 00 02 00 00 FF EE");
  ByteReader r(s);
  TlvChain c = TlvChain::Read(r, TlvRule::kStrict, 2);
  EXPECT_EQ(c.Items().size(), 2u);
  // The two TLVs take 5 + 4 = 9 bytes. What follows belongs to the caller, so a counted walk must
  // not look at it.
  EXPECT_EQ(r.Position(), 9u);
  EXPECT_EQ(r.Peek(), Hex("FF EE"));
}

// A count of zero reads nothing, so three bytes that could not form a header do no harm even under
// the strict rule.
TEST(TlvChain, StrictCountZero) {
  ByteReader r("abc");
  EXPECT_TRUE(TlvChain::Read(r, TlvRule::kStrict, 0).Items().empty());
  EXPECT_EQ(r.Position(), 0u);
}

TEST(TlvChain, StrictCountThrowsWhenCutShort) {
  const std::string s = Hex("00 01 00 01 41 00 02 00 03 42 43 44");
  {
    ByteReader r(s);
    EXPECT_THROW(TlvChain::Read(r, TlvRule::kStrict, 3), std::out_of_range);  // count not reached
  }
  // The first TLV ends at byte 5 and the second at byte 12. Cuts before 5 ask for one TLV and
  // later cuts for two, so each cut falls inside a TLV that the count demands.
  for (std::size_t n = 1; n < s.size(); ++n) {
    if (n == 5) continue;  // exactly one whole TLV
    // The cut is made on a string_view so that the bytes stay in s. The reader does not copy its
    // input, and s.substr(0, n) would be a temporary gone before Read runs.
    ByteReader r(std::string_view(s).substr(0, n));
    EXPECT_THROW(TlvChain::Read(r, TlvRule::kStrict, n < 5 ? 1 : 2), std::out_of_range) << n;
  }
}

// Minus one becomes the largest std::size_t. Reserving room for that many items would fail with a
// different exception, so a count from the input may not size the storage before the TLVs are
// read.
TEST(TlvChain, HugeCountDoesNotPreallocate) {
  const std::string s = Hex("00 01 00 00");
  ByteReader r(s);
  EXPECT_THROW(TlvChain::Read(r, TlvRule::kStrict, static_cast<std::size_t>(-1)), std::out_of_range);
}

// Both rules over the same bytes: what each reads, and where it leaves the
// reader.  nullopt: the walk throws std::out_of_range.
struct WalkCase {
  const char* what;
  const char* hex;
  TlvCount count;
  std::optional<std::vector<std::pair<std::uint16_t, std::string>>> strict;
  // Looked at only when strict holds a list; rows that expect a throw carry 0 as a filler.
  std::size_t strictEnd;
  std::vector<std::pair<std::uint16_t, std::string>> lenient;
  // After a cut value this is the end of the input, but after an incomplete header it is the place
  // where that header starts.
  std::size_t lenientEnd;
};

// Copies the views into strings so that a chain can be compared with a table row.
std::vector<std::pair<std::uint16_t, std::string>> Pairs(const TlvChain& c) {
  std::vector<std::pair<std::uint16_t, std::string>> out;
  for (const Tlv& t : c.Items()) out.emplace_back(t.type, std::string(t.value));
  return out;
}

TEST(TlvChain, BothRulesOnWholeAndDamagedChains) {
  using V = std::vector<std::pair<std::uint16_t, std::string>>;
  const std::nullopt_t throws = std::nullopt;
  // A default TlvCount walks to the end of the input, unlike an explicit 0, which reads no TLV.
  const TlvCount toEnd;
  // WordAt(n) skips n bytes, takes the next word as the count and walks on behind it: with
  // WordAt(2), two skipped bytes, two count bytes and one five-byte TLV end at 9. If the count
  // word itself is cut, the lenient rule reads no TLV and moves to the end, while the strict rule
  // throws.
  const std::vector<WalkCase> cases = {
      {"empty input", "", toEnd, V{}, 0, {}, 0},
      {"empty input, count 0", "", 0, V{}, 0, {}, 0},
      {"empty input, count 1", "", 1, throws, 0, {}, 0},
      {"whole chain", "00 01 00 01 41 00 02 00 00", toEnd, V{{1, "A"}, {2, ""}}, 9, {{1, "A"}, {2, ""}}, 9},
      {"truncated value", "00 01 00 01 41 00 02 00 09 42 43", toEnd, throws, 0, {{1, "A"}, {2, "BC"}}, 11},
      {"truncated header", "00 01 00 01 41 00 02 00", toEnd, throws, 0, {{1, "A"}}, 5},
      {"stray byte", "00 01 00 01 41 FF", toEnd, throws, 0, {{1, "A"}}, 5},
      {"count larger than present", "00 01 00 01 41", 2, throws, 0, {{1, "A"}}, 5},
      {"count larger, value cut", "00 01 00 01 41 00 02 00 03 42", 3, throws, 0, {{1, "A"}, {2, "B"}}, 10},
      {"count smaller than present", "00 01 00 01 41 00 02 00 00", 1, V{{1, "A"}}, 5, {{1, "A"}}, 5},
      {"count 0", "61 62 63", 0, V{}, 0, {}, 0},
      {"count word", "00 02 00 01 00 01 41 00 02 00 00 FF", TlvCount::WordAt(0), V{{1, "A"}, {2, ""}}, 11,
       {{1, "A"}, {2, ""}}, 11},
      {"count word after two bytes", "AA BB 00 01 00 01 00 01 41", TlvCount::WordAt(2), V{{1, "A"}}, 9, {{1, "A"}}, 9},
      {"count word 0", "00 00 00 01 00 00", TlvCount::WordAt(0), V{}, 2, {}, 2},
      {"count word cut", "00", TlvCount::WordAt(0), throws, 0, {}, 1},
      {"bytes end before the count word", "AA BB 00", TlvCount::WordAt(2), throws, 0, {}, 3},
      {"count word larger than present", "00 03 00 01 00 05 41 42", TlvCount::WordAt(0), throws, 0, {{1, "AB"}}, 8},
  };
  for (const WalkCase& c : cases) {
    // Both readers below refer to this string. Each rule gets its own reader because a walk moves
    // the position.
    const std::string bytes = Hex(c.hex);
    {
      ByteReader r(bytes);
      if (c.strict) {
        EXPECT_EQ(Pairs(TlvChain::Read(r, TlvRule::kStrict, c.count)), *c.strict) << c.what;
        EXPECT_EQ(r.Position(), c.strictEnd) << c.what;
      } else {
        EXPECT_THROW(TlvChain::Read(r, TlvRule::kStrict, c.count), std::out_of_range) << c.what;
      }
    }
    ByteReader r(bytes);
    EXPECT_EQ(Pairs(TlvChain::Read(r, TlvRule::kLenient, c.count)), c.lenient) << c.what;
    EXPECT_EQ(r.Position(), c.lenientEnd) << c.what;
  }
}

// The walker moves the caller's reader by one TLV per Next call: to 5, then by 4 + 2 bytes to 11.
// Once the count is used up, Next returns nothing and leaves the reader in place, so the caller
// can go on from there.
TEST(TlvWalker, HandsOutOneTlvAtATime) {
  const std::string bytes = Hex("00 03 00 01 41 00 04 00 02 42 43 00 05 00 00");
  ByteReader r(bytes);
  TlvWalker walker(r, TlvRule::kStrict, 2);
  auto first = walker.Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->type, 3);
  EXPECT_EQ(first->value, "A");
  EXPECT_EQ(r.Position(), 5u);
  auto second = walker.Next();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->value, "BC");
  EXPECT_EQ(r.Position(), 11u);
  EXPECT_FALSE(walker.Next().has_value());  // the count is reached: 00 05 stays unread
  EXPECT_EQ(r.Position(), 11u);
  // The values are views into the bytes read, not copies.
  EXPECT_EQ(first->value.data(), bytes.data() + 4);
}

TEST(TlvChain, ACopyLooksUpTheSameBytes) {
  const std::string bytes = Hex("00 01 00 01 41 00 02 00 02 42 43");
  const TlvChain original = TlvChain::Read(bytes, TlvRule::kStrict);
  const TlvChain copy = original;
  // The second value starts at 5 + 4 = 9. The copy points to the same bytes as the original, so it
  // depends on the input string and not on the chain it was copied from.
  EXPECT_EQ(copy.Find(2).value().data(), bytes.data() + 9);
  EXPECT_EQ(Pairs(copy), Pairs(original));
  EXPECT_TRUE(TlvChain().Items().empty());
  EXPECT_FALSE(TlvChain().Has(0));
}

}  // namespace
}  // namespace tolvane::codec
