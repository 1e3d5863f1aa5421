#include "codec/bytes.hpp"
#include "support/hex.hpp"


#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::codec {
namespace {

using tolvane::testing::Hex;

TEST(HexToBin, EmptyInputGivesEmpty) { EXPECT_EQ(HexToBin(""), ""); }

// A token is read as a number, not as a pair of digits, so "7" gives the byte 07.
TEST(HexToBin, MixedCaseAndOneDigitTokens) {
  EXPECT_EQ(HexToBin("0a FF 7"), std::string("\x0A\xFF\x07", 3));
}

TEST(HexToBin, ConstantPacketPiece) {
  EXPECT_EQ(HexToBin("00 04 00 06 00 00 00 00 00 00"),
            std::string("\x00\x04\x00\x06\x00\x00\x00\x00\x00\x00", 10));
}

// Exactly one blank separates two tokens. An extra one creates an empty token, which is an error
// and not skipped.
TEST(HexToBin, EmptyTokensFail) {
  EXPECT_THROW(HexToBin("00  01"), std::invalid_argument);  // two blanks
  EXPECT_THROW(HexToBin(" 01"), std::invalid_argument);     // leading blank
  EXPECT_THROW(HexToBin("01 "), std::invalid_argument);     // trailing blank
  EXPECT_THROW(HexToBin(" "), std::invalid_argument);
}

// Signs, the 0x prefix and tabs are refused, although common library parsers such as strtol would
// accept them.
TEST(HexToBin, NonNumbersFail) {
  EXPECT_THROW(HexToBin("zz"), std::invalid_argument);
  EXPECT_THROW(HexToBin("01 0g"), std::invalid_argument);
  EXPECT_THROW(HexToBin("-1"), std::invalid_argument);
  EXPECT_THROW(HexToBin("+1"), std::invalid_argument);
  EXPECT_THROW(HexToBin("0x1"), std::invalid_argument);
  EXPECT_THROW(HexToBin("01\t02"), std::invalid_argument);
}

// The value decides, not the number of digits: 32 digits worth 1 pass, while "100" is 256 and does
// not fit a byte. The 28 F digits exceed 64 bits, so the range check must not be fooled by
// wrap-around.
TEST(HexToBin, LongTokensAreOneNumber) {
  EXPECT_EQ(HexToBin("0FF"), "\xFF");
  EXPECT_EQ(HexToBin("00000000000000000000000000000001"), "\x01");
  EXPECT_THROW(HexToBin("100"), std::out_of_range);
  EXPECT_THROW(HexToBin("FFFFFFFFFFFFFFFFFFFFFFFFFFFF"), std::out_of_range);
}

// 40000 lies above 32767, where a signed 16-bit counter would overflow.
TEST(HexToBin, ManyTokensHaveNoCounterLimit) {
  std::string list = "AB";
  for (int i = 1; i < 40000; ++i) list += " AB";
  EXPECT_EQ(HexToBin(list), std::string(40000, '\xAB'));
}

TEST(DecToBin, Cases) {
  EXPECT_EQ(DecToBin(""), "");
  EXPECT_EQ(DecToBin("0 1 0 3"), std::string("\x00\x01\x00\x03", 4));
  EXPECT_EQ(DecToBin("255"), "\xFF");
  EXPECT_EQ(DecToBin("007"), "\x07");
  EXPECT_THROW(DecToBin("256"), std::out_of_range);
  EXPECT_THROW(DecToBin("1a"), std::invalid_argument);
  EXPECT_THROW(DecToBin("0  1"), std::invalid_argument);
  EXPECT_THROW(DecToBin("-1"), std::invalid_argument);
}

TEST(BinToHex, Cases) {
  EXPECT_EQ(BinToHex(std::string("\x0A\x00\xFF", 3)), "0A 00 FF");
  EXPECT_EQ(BinToHex("\x05"), "05");
  EXPECT_EQ(BinToHex(""), "");
  EXPECT_EQ(BinToHex(HexToBin("de ad be ef")), "DE AD BE EF");
}

TEST(BinToDec, Cases) {
  EXPECT_EQ(BinToDec(std::string("\x00\x0A\xFF", 3)), "0 10 255");
  EXPECT_EQ(BinToDec(""), "");
  EXPECT_EQ(BinToDec(Hex("00 04 00 07")), "0 4 0 7");
  EXPECT_EQ(BinToDec(Hex("00 01 00 18")), "0 1 0 24");
  EXPECT_EQ(BinToDec(Hex("00 13 00 0E")), "0 19 0 14");
}

TEST(IntToWord, Cases) {
  // Expected values with zero bytes need the explicit length; from a plain literal std::string
  // would stop at the first NUL.
  EXPECT_EQ(IntToWord(0), std::string("\x00\x00", 2));
  EXPECT_EQ(IntToWord(65535), "\xFF\xFF");
  EXPECT_EQ(IntToWord(258), "\x01\x02");
  EXPECT_THROW(IntToWord(65536), std::out_of_range);
  EXPECT_THROW(IntToWord(-1), std::out_of_range);
}

// Reads the first two bytes, high byte first. A missing byte counts as zero on the right, so
// "\x01" is 1 * 256, and a third byte is ignored.
TEST(WordToInt, Cases) {
  EXPECT_EQ(WordToInt(""), 0);
  EXPECT_EQ(WordToInt("\x01"), 256);
  EXPECT_EQ(WordToInt("\x01\x02\x03"), 258);
  EXPECT_EQ(WordToInt("\xFF\xFF"), 65535);
}

// A negative number is kept modulo 65536 in the low word with the high word zero: -60 becomes
// 65476, or FF C4. The lowest value accepted is -65535, which gives 1.
TEST(NumToDWord, Cases) {
  EXPECT_EQ(NumToDWord(0), std::string(4, '\0'));
  EXPECT_EQ(NumToDWord(65536), std::string("\x00\x01\x00\x00", 4));
  EXPECT_EQ(NumToDWord(4294967295LL), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(NumToDWord(-60), std::string("\x00\x00\xFF\xC4", 4));
  EXPECT_EQ(NumToDWord(-1), std::string("\x00\x00\xFF\xFF", 4));
  EXPECT_EQ(NumToDWord(-65535), std::string("\x00\x00\x00\x01", 4));
  EXPECT_THROW(NumToDWord(-65536), std::out_of_range);
  EXPECT_THROW(NumToDWord(4294967296LL), std::out_of_range);
}

// Short input fills from the high end, so a single 01 is 0x01000000; bytes after the fourth are
// ignored.
TEST(DWordToNum, Cases) {
  EXPECT_EQ(DWordToNum("\xFF\xFF\xFF\xFF"), 4294967295u);
  EXPECT_EQ(DWordToNum(Hex("00 01 00 00")), 65536u);
  EXPECT_EQ(DWordToNum(""), 0u);
  EXPECT_EQ(DWordToNum("\x01"), 0x01000000u);
  EXPECT_EQ(DWordToNum("\x01\x02\x03"), 0x01020300u);
  EXPECT_EQ(DWordToNum(Hex("01 02 03 04 05")), 0x01020304u);
}

TEST(PrefixLen, Cases) {
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the \x03 escape.
  EXPECT_EQ(PrefixByteLen("abc"), "\x03" "abc");
  EXPECT_EQ(PrefixByteLen(""), std::string(1, '\0'));
  EXPECT_EQ(PrefixByteLen(std::string(255, 'x')).size(), 256u);
  EXPECT_THROW(PrefixByteLen(std::string(256, 'x')), std::out_of_range);
  EXPECT_EQ(PrefixWordLen("abc"), std::string("\x00\x03" "abc", 5));
  EXPECT_EQ(PrefixWordLen(std::string(65535, 'x')).substr(0, 2), "\xFF\xFF");
  EXPECT_THROW(PrefixWordLen(std::string(65536, 'x')), std::out_of_range);
}


// The number of parts is not fixed at four: each part becomes one byte. An empty part is an error,
// but wholly empty input gives an empty result.
TEST(IPToBin, Cases) {
  EXPECT_EQ(IPToBin("127.0.0.1"), std::string("\x7F\x00\x00\x01", 4));
  EXPECT_EQ(IPToBin("1.2"), "\x01\x02");
  EXPECT_EQ(IPToBin("1.2.3.4.5"), "\x01\x02\x03\x04\x05");
  EXPECT_EQ(IPToBin(""), "");
  EXPECT_THROW(IPToBin("1..2"), std::invalid_argument);
  EXPECT_THROW(IPToBin("1.2."), std::invalid_argument);
  EXPECT_THROW(IPToBin("256.1.1.1"), std::out_of_range);
  EXPECT_THROW(IPToBin("1.2.3.x"), std::invalid_argument);
}

TEST(BinToIP, Cases) {
  EXPECT_EQ(BinToIP(std::string("\x7F\x00\x00\x01", 4)), "127.0.0.1");
  EXPECT_EQ(BinToIP("\x0A\x01"), "10.1");
  EXPECT_EQ(BinToIP(""), "");
}

// The bytes follow the written text: 09461341 gives 09 46 13 41, not the reversed 41 13 46 09 of a
// little-endian GUID structure in memory.
TEST(GuidToBin, WrittenOrderNoSwap) {
  EXPECT_EQ(GuidToBin("09461341-4C7F-11D1-8222-444553540000"),
            Hex("09 46 13 41 4C 7F 11 D1 82 22 44 45 53 54 00 00"));
  EXPECT_EQ(GuidToBin("748f2420-6287-11d1-8222-444553540000"),
            Hex("74 8F 24 20 62 87 11 D1 82 22 44 45 53 54 00 00"));
  EXPECT_EQ(GuidToBin(""), "");
  EXPECT_THROW(GuidToBin("0946134G-4C7F-11D1-8222-444553540000"), std::invalid_argument);
}

TEST(PadWithNuls, Cases) {
  EXPECT_EQ(PadWithNuls("ab", 4), std::string("ab\0\0", 4));
  EXPECT_EQ(PadWithNuls("ab", 2), "ab");
  EXPECT_EQ(PadWithNuls("", 3), std::string(3, '\0'));
  // Text longer than the width is refused, not cut.
  EXPECT_THROW(PadWithNuls("ab", 1), std::out_of_range);
}

TEST(QuoteString, Cases) {
  EXPECT_EQ(QuoteString("us-ascii"), "\"us-ascii\"");
  EXPECT_EQ(QuoteString(""), "\"\"");
}

TEST(Byte, Cases) {
  EXPECT_EQ(Byte(0), std::string(1, '\0'));
  EXPECT_EQ(Byte(255), "\xFF");
  EXPECT_EQ(Byte(0x2A), "*");
  EXPECT_THROW(Byte(256), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::codec
