#include "transfer/oft2.hpp"

#include "codec/bytes.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace tolvane::transfer::oft2 {
namespace {

using codec::HexToBin;
using testing::ExpectPackets;

// The checksum exactly as it is defined, one byte at a time.
std::uint32_t ReferenceChecksum(const std::string& bytes) {
  std::uint32_t c = 0x0000FFFF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t b = static_cast<unsigned char>(bytes[i]);
    const std::uint32_t v = (i % 2 == 0) ? (b << 8) : b;
    const std::uint32_t old = c;
    c -= v;
    if (c > old) c -= 1;
  }
  c = (c & 0xFFFF) + (c >> 16);
  c = (c & 0xFFFF) + (c >> 16);
  return c << 16;
}

std::uint32_t Sum(const std::string& bytes) {
  Checksum c;
  c.Update(bytes);
  return c.Value();
}

TEST(Oft2Checksum, KnownVectors) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  struct Case {
    const char* what;
    std::string input;
    std::uint32_t expected;
  } cases[] = {
      {"empty", "", 0xFFFF0000u},
      {"a", "a", 0x9EFF0000u},
      {"abc", "abc", 0x3B9D0000u},
      {"00..FF", all, 0x3FC00000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sum(c.input), c.expected) << c.what;
    EXPECT_EQ(ReferenceChecksum(c.input), c.expected) << c.what << " (reference)";
  }
  EXPECT_EQ(kEmptyChecksum, 0xFFFF0000u);
}

// Pieces of every parity, and long runs of FF that make the borrow wrap
// many times, give the byte-by-byte value.
TEST(Oft2Checksum, StreamedPiecesCarryTheOffsetParity) {
  std::mt19937 rng(7);
  std::string data(200000, '\0');
  for (char& ch : data) ch = static_cast<char>(rng() & 0xFF);
  data.replace(1000, 70000, std::string(70000, '\xFF'));
  const std::uint32_t whole = ReferenceChecksum(data);
  EXPECT_EQ(Sum(data), whole);
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{65537}}) {
    Checksum c;
    for (std::size_t at = 0; at < data.size(); at += piece) c.Update(std::string_view(data).substr(at, piece));
    EXPECT_EQ(c.Value(), whole) << "pieces of " << piece;
  }
  for (std::size_t len : {std::size_t{2}, std::size_t{5}, std::size_t{255}, std::size_t{70001}}) {
    EXPECT_EQ(Sum(data.substr(900, len)), ReferenceChecksum(data.substr(900, len))) << len;
  }
}

std::string PromptBytes(const std::string& name, const std::string& sizeHex, const std::string& checksumHex) {
  return HexToBin("4F 46 54 32 01 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00 01 00 01 " + sizeHex +
                  " " + sizeHex + " 43 45 28 BC " + checksumHex +
                  " FF FF 00 00 00 00 00 00 00 00 00 00 FF FF 00 00 00 00 00 00 FF FF 00 00") +
         "Cool FileXfer" + std::string(19, '\0') + HexToBin("20 1C 11") + std::string(69 + 16 + 4, '\0') +
         codec::PadWithNuls(name, 64);
}

TEST(Oft2Headers, PromptAcknowledgeAndDoneByteForByte) {
  const std::string prompt = BuildPromptHeader("report.pdf", 70000, 0x3B9D0000u);
  const std::string cookie = HexToBin("11 22 33 44 55 66 00 00");
  std::string ack = prompt, done = prompt;
  ack.replace(6, 10, HexToBin("02 02") + cookie);
  done.replace(6, 10, HexToBin("02 04") + cookie);
  ExpectPackets({
      {"prompt report.pdf 70000", prompt, PromptBytes("report.pdf", "00 01 11 70", "3B 9D 00 00")},
      {"prompt empty file", BuildPromptHeader("e", 0, kEmptyChecksum), PromptBytes("e", "00 00 00 00", "FF FF 00 00")},
      {"prompt 64-byte name", BuildPromptHeader(std::string(64, 'n'), 1, 0),
       PromptBytes(std::string(64, 'n'), "00 00 00 01", "00 00 00 00")},
      {"acknowledge", BuildReplyHeader(kAcknowledge, cookie, prompt), ack},
      {"done", BuildReplyHeader(kDone, cookie, prompt), done},
  });
  EXPECT_EQ(prompt.size(), 256u);
  EXPECT_EQ(prompt.substr(28, 8), HexToBin("00 01 11 70 00 01 11 70"));
  EXPECT_EQ(prompt.substr(68, 13), "Cool FileXfer");
  EXPECT_EQ(prompt.substr(100, 3), HexToBin("20 1C 11"));

  // A reply echoes bytes 16-255 of a longer header it was given, not its tail.
  const std::string longer = prompt + "tail";
  EXPECT_EQ(BuildReplyHeader(kAcknowledge, cookie, longer), ack);

  EXPECT_THROW(BuildPromptHeader(std::string(65, 'n'), 1, 0), std::length_error);
  EXPECT_THROW(BuildReplyHeader(kDone, "short", prompt), std::invalid_argument);
  EXPECT_THROW(BuildReplyHeader(kDone, cookie, prompt.substr(0, 255)), std::invalid_argument);

  const Header read = ParseHeader(ack);
  EXPECT_EQ(read.type, kAcknowledge);
  EXPECT_EQ(read.cookie, cookie);
  EXPECT_EQ(read.size, 70000u);
  EXPECT_EQ(read.checksum, 0x3B9D0000u);
  EXPECT_EQ(read.fileName, "report.pdf");
}

TEST(Oft2Framer, HeaderCutByItsLengthAcrossPieces) {
  const std::string prompt = BuildPromptHeader("a.txt", 3, 0);
  // One byte at a time.
  HeaderFramer f;
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    EXPECT_FALSE(f.Complete()) << i;
    EXPECT_EQ(f.Feed(prompt.substr(i, 1)), 1u);
  }
  ASSERT_TRUE(f.Complete());
  EXPECT_EQ(f.Bytes(), prompt);

  // A piece holding the header and what follows: only the header is taken.
  HeaderFramer g;
  EXPECT_EQ(g.Feed(prompt + "OFT2data"), 256u);
  EXPECT_TRUE(g.Complete());

  // A longer header is taken whole by its length field.
  std::string big = prompt + std::string(44, 'x');
  big[4] = '\x01';
  big[5] = '\x2C';  // 300
  HeaderFramer h;
  EXPECT_EQ(h.Feed(big.substr(0, 5)), 5u);
  EXPECT_EQ(h.Feed(big.substr(5) + "more"), 295u);
  EXPECT_TRUE(h.Complete());
  EXPECT_EQ(h.Bytes().size(), 300u);

  struct Bad {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"length 255", HexToBin("4F 46 54 32 00 FF 01 01")},
      {"length 0", HexToBin("4F 46 54 32 00 00")},
      {"not OFT2", "ODC2" + prompt.substr(4)},
  };
  for (const Bad& b : bad) {
    HeaderFramer x;
    EXPECT_THROW(x.Feed(b.bytes), std::runtime_error) << b.what;
  }
}

}  // namespace
}  // namespace tolvane::transfer::oft2
