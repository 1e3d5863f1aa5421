// FLAP frames, SNAC headers and the message-block fragments.
#include "codec/flap.hpp"
#include "codec/fragments.hpp"
#include "codec/snac.hpp"

#include "support/fixtures.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::codec {
namespace {

using tolvane::testing::Hex;
using tolvane::testing::FindFrame;

// A frame is 2A, one channel byte, the sequence and the data length as big-endian words, then the
// data. Sequence 258 is 0x0102 and goes out as 01 02; 65535 data bytes fill the length word as FF
// FF. The largest accepted values stand here, and OutOfRange goes one step beyond them.
TEST(BuildFlap, Layout) {
  EXPECT_EQ(BuildFlap(2, 1, "ab"), Hex("2A 02 00 01 00 02 61 62"));
  EXPECT_EQ(BuildFlap(4, 65535, ""), Hex("2A 04 FF FF 00 00"));
  EXPECT_EQ(BuildFlap(255, 0, "x"), Hex("2A FF 00 00 00 01 78"));
  EXPECT_EQ(BuildFlap(1, 258, std::string(65535, 'x')).substr(0, 6), Hex("2A 01 01 02 FF FF"));
}

TEST(BuildFlap, OutOfRange) {
  EXPECT_THROW(BuildFlap(256, 0, ""), std::out_of_range);
  EXPECT_THROW(BuildFlap(-1, 0, ""), std::out_of_range);
  EXPECT_THROW(BuildFlap(2, 65536, ""), std::out_of_range);
  EXPECT_THROW(BuildFlap(2, -1, ""), std::out_of_range);
  EXPECT_THROW(BuildFlap(2, 0, std::string(65536, 'x')), std::out_of_range);
}

// The length word says 3 while four bytes follow, and both are reported as they stand. A caller
// that needs them to agree has to compare length with data.size() itself.
TEST(ParseFlap, HeaderAndData) {
  const std::string f = Hex("2A 02 01 02 00 03 61 62 63 64");
  FlapView v = ParseFlap(f);
  EXPECT_EQ(v.marker, '*');
  EXPECT_EQ(v.channel, 2);
  EXPECT_EQ(v.sequence, 0x0102);
  EXPECT_EQ(v.length, 3);
  EXPECT_EQ(v.data, "abcd");  // everything after the header
  const std::string empty = Hex("2A 04 00 09 00 00");
  FlapView e = ParseFlap(empty);
  EXPECT_EQ(e.channel, 4);
  EXPECT_EQ(e.data, "");
}

// Five bytes are one short of the six-byte header; six with no data still parse, as the test above
// shows.
TEST(ParseFlap, ShortHeaderThrows) {
  EXPECT_THROW(ParseFlap(Hex("2A 02 00 01 00")), std::out_of_range);
  EXPECT_THROW(ParseFlap(""), std::out_of_range);
}

// The data is full of zero bytes, so its length must come from the string's size and not from a
// terminator.
TEST(ParseFlap, RoundTrip) {
  const std::string data = Hex("00 01 00 02 00 00 00 00 00 00");
  const std::string frame = BuildFlap(2, 77, data);
  FlapView v = ParseFlap(frame);
  EXPECT_EQ(v.sequence, 77);
  EXPECT_EQ(v.length, data.size());
  EXPECT_EQ(v.data, data);
}

TEST(ParseFlap, RealServerGreeting) {
  const std::string frame = FindFrame("auth", "md5 sign-on of alice").bytes;
  FlapView v = ParseFlap(frame);
  EXPECT_EQ(v.marker, 0x2A);
  EXPECT_EQ(v.channel, 1);
  EXPECT_EQ(v.sequence, 0x64);
  EXPECT_EQ(v.length, 4);
  EXPECT_EQ(v.data, Hex("00 00 00 01"));
}

// Three words and a four-byte request id make a ten-byte header. body starts at offset 10, while
// whole keeps the header, so offsets counted from the start of the SNAC apply to whole.
TEST(ParseSnac, Fields) {
  const std::string s = Hex("00 04 00 07 80 00 11 22 33 44 AA BB");
  SnacView v = ParseSnac(s);
  EXPECT_EQ(v.family, 4);
  EXPECT_EQ(v.subtype, 7);
  EXPECT_EQ(v.flags, 0x8000);
  EXPECT_EQ(v.requestId, 0x11223344u);
  EXPECT_EQ(v.body, Hex("AA BB"));
  EXPECT_EQ(v.whole, s);
  EXPECT_EQ(ParseSnac(s.substr(0, 10)).body, "");
}

TEST(ParseSnac, ShortThrows) {
  EXPECT_THROW(ParseSnac(Hex("00 04 00 07 00 00 00 00 00")), std::out_of_range);
  EXPECT_THROW(ParseSnac(""), std::out_of_range);
}

TEST(SnacHeader, Layout) {
  EXPECT_EQ(SnacHeader(4, 6, 0, 0x11470006), Hex("00 04 00 06 00 00 11 47 00 06"));
  EXPECT_EQ(SnacHeader(0x13, 0x0E, 0x8000, 0xFFFFFFFF), Hex("00 13 00 0E 80 00 FF FF FF FF"));
}

// The block is a fixed seven-byte fragment followed by the message fragment, whose length counts
// four charset bytes plus the text: "hi" gives 4 + 2 = 6. The longest text is therefore 65535 - 4
// = 65531 bytes, and its length word stands at offset 7 + 2 = 9.
TEST(BuildMessageBlock, Layout) {
  EXPECT_EQ(BuildMessageBlock("hi"), Hex("05 01 00 03 01 01 02 01 01 00 06 00 00 00 00 68 69"));
  EXPECT_EQ(BuildMessageBlock(""), Hex("05 01 00 03 01 01 02 01 01 00 04 00 00 00 00"));
  EXPECT_EQ(BuildMessageBlock(std::string(65531, 'x')).substr(9, 2), "\xFF\xFF");
  EXPECT_THROW(BuildMessageBlock(std::string(65532, 'x')), std::out_of_range);
}

TEST(ReadFragments, WalksByLength) {
  const std::string block = BuildMessageBlock("hi");
  auto f = ReadFragments(block);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].id, 5);
  EXPECT_EQ(f[0].version, 1);
  EXPECT_EQ(f[0].data, Hex("01 01 02"));
  EXPECT_EQ(f[1].id, 1);
  EXPECT_EQ(f[1].data, Hex("00 00 00 00 68 69"));
}

// The second fragment announces nine bytes but only five are left, and those five are kept instead
// of being rejected.
TEST(ReadFragments, CutLastFragmentAndShortTail) {
  const std::string block = Hex("05 01 00 01 01 01 01 00 09 00 00 00 00 41");
  auto f = ReadFragments(block);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1].data, Hex("00 00 00 00 41"));
  // The first fragment is empty yet counts; the three bytes after it cannot hold a four-byte
  // fragment header and are ignored.
  EXPECT_EQ(ReadFragments(Hex("05 01 00 00 01 01 00")).size(), 1u);
  EXPECT_TRUE(ReadFragments("").empty());
}

TEST(MessageText, Cases) {
  EXPECT_EQ(MessageText(BuildMessageBlock("hello")), "hello");
  EXPECT_EQ(MessageText(BuildMessageBlock("")), "");
  // Without a message fragment the result is nullopt, which keeps it apart from the empty text of
  // a message fragment that holds only its charset bytes.
  EXPECT_EQ(MessageText(Hex("05 01 00 01 01")), std::nullopt);
  EXPECT_EQ(MessageText(""), std::nullopt);
  // The first message fragment wins; charset words are dropped whatever they hold.
  EXPECT_EQ(MessageText(Hex("01 01 00 05 00 02 00 00 41 01 01 00 05 00 00 00 00 42")), "A");
  // A features fragment holding 01 bytes is not mistaken for the message.
  EXPECT_EQ(MessageText(Hex("05 01 00 04 01 01 00 01 01 01 00 05 00 00 00 00 43")), "C");
  // Three data bytes cannot hold the four charset bytes, so this throws instead of returning
  // nullopt.
  EXPECT_THROW(MessageText(Hex("01 01 00 03 00 00 00")), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::codec
