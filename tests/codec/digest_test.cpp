/*
 * Checks the steps that turn a password into what is sent at sign-on: MD5, Base64 decoding, XOR
 * roasting and the digest over server key, password digest and fixed text. Expected values come
 * from published MD5 vectors, from bytes written out by hand or from OpenSSL's Base64 encoder, so
 * the decoder is not tested against a counterpart of its own. The last test takes its key from a
 * recorded frame in a fixture file, which must be readable.
 */
#include "codec/digest.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include "support/fixtures.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::codec {
namespace {

using tolvane::testing::Hex;

// Brings the output of BinToHex, upper case with blanks between bytes, into the form of the MD5
// vectors: "D4 1D" becomes "d41d".
std::string LowerHex(std::string_view b) {
  std::string h = BinToHex(b);
  std::string out;
  for (char c : h) {
    if (c != ' ') out.push_back(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends. For 16 bytes that is 4 * 6 + 1 = 25, cut to the returned 24 below.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(Md5Digest, Rfc1321Vectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [in, want] : vectors) {
    std::string d = Md5Digest(in);
    EXPECT_EQ(d.size(), 16u) << in;
    EXPECT_EQ(LowerHex(d), want) << in;
  }
}

TEST(Md5Digest, BinaryInputWithNulBytes) {
  std::string withNul("a\0b", 3);
  EXPECT_EQ(Md5Digest(withNul).size(), 16u);
  // Input that stopped at the zero byte would hash like "a", and input that skipped it like "ab";
  // both are ruled out.
  EXPECT_NE(Md5Digest(withNul), Md5Digest("ab"));
  EXPECT_NE(Md5Digest(withNul), Md5Digest("a"));
}

// Anything outside the alphabet gives -1, including the padding sign, empty input and bytes above
// 127, which are negative where char is signed.
TEST(Base64Value, Cases) {
  EXPECT_EQ(Base64Value("A"), 0);
  EXPECT_EQ(Base64Value("Z"), 25);
  EXPECT_EQ(Base64Value("a"), 26);
  EXPECT_EQ(Base64Value("0"), 52);
  EXPECT_EQ(Base64Value("+"), 62);
  EXPECT_EQ(Base64Value("/"), 63);
  EXPECT_EQ(Base64Value("="), -1);
  EXPECT_EQ(Base64Value(""), -1);
  EXPECT_EQ(Base64Value("*"), -1);
  EXPECT_EQ(Base64Value(std::string(1, '\0')), -1);
  EXPECT_EQ(Base64Value("\xC4"), -1);
}

TEST(Base64Decode, SpecCases) {
  EXPECT_EQ(Base64Decode("QUJD"), "ABC");
  EXPECT_EQ(Base64Decode("QUI="), "AB");
  EXPECT_EQ(Base64Decode("QQ=="), "A");
  EXPECT_EQ(Base64Decode(""), "");
}

// In Q*JD the values are 16, -1, 9 and 3. The byte that Q and * would form is left out, so two
// bytes remain: -16 + 2 = -14 is F2, and 579 mod 256 = 67 is 43.
TEST(Base64Decode, ShortLastGroupAndStrayCharacters) {
  EXPECT_EQ(Base64Decode("QUI"), "AB");  // missing character counts as empty
  EXPECT_EQ(Base64Decode("QQ"), "A");
  EXPECT_EQ(Base64Decode("Q"), "");      // only the first character: no byte
  EXPECT_EQ(Base64Decode("QUJDQQ"), "ABCA");
  // A character outside the alphabet counts as -1 where it stands and the
  // bytes are taken modulo 256: Q * J D -> (-16 + 2) mod 256, (9*64+3) mod 256.
  EXPECT_EQ(Base64Decode("Q*JD"), Hex("F2 43"));
  // A line break is not skipped either.
  EXPECT_NE(Base64Decode("QUJD\nQUJD"), "ABCABC");
}

// 16 bytes are five full groups and one byte over, hence 24 characters with "==" at the end.
TEST(Base64Decode, StoredPasswordDigest) {
  const std::string digest = Md5Digest("secret1");
  const std::string text = Base64Encode(digest);
  ASSERT_EQ(text.size(), 24u);
  EXPECT_EQ(text.substr(22), "==");
  EXPECT_EQ(Base64Decode(text), digest);
}

TEST(Base64Decode, RoundTripsAllBytes) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Lengths 0, 17, 34 up to 255 leave remainders 0, 2 and 1 in turn, so every padding case occurs.
  for (std::size_t n = 0; n <= all.size(); n += 17) {
    EXPECT_EQ(Base64Decode(Base64Encode(all.substr(0, n))), all.substr(0, n)) << n;
  }
}

// XOR with zero bytes returns the table itself, which pins all 16 entries. In "secret1" the first
// byte is 73 ^ F3 = 80.
TEST(RoastPassword, Table) {
  EXPECT_EQ(RoastPassword(""), "");
  EXPECT_EQ(RoastPassword(std::string(16, '\0')),
            Hex("F3 26 81 C4 39 86 DB 92 71 A3 B9 E6 53 7A 95 7C"));
  // "secret1": 73 65 63 72 65 74 31
  EXPECT_EQ(RoastPassword("secret1"), Hex("80 43 E2 B6 5C F2 EA"));
}

TEST(RoastPassword, SeventeenthByteReusesTableStart) {
  const std::string pw = "abcdefghijklmnopq";
  ASSERT_EQ(pw.size(), 17u);
  const std::string r = RoastPassword(pw);
  ASSERT_EQ(r.size(), 17u);
  // Index 16 wraps round to entry 0, the same F3 that r[0] uses, while r[15] still takes the last
  // entry, 7C.
  EXPECT_EQ(static_cast<unsigned char>(r[16]), static_cast<unsigned char>('q') ^ 0xF3);
  EXPECT_EQ(static_cast<unsigned char>(r[0]), static_cast<unsigned char>('a') ^ 0xF3);
  EXPECT_EQ(static_cast<unsigned char>(r[15]), static_cast<unsigned char>('p') ^ 0x7C);
  EXPECT_EQ(RoastPassword(r), pw);  // XOR twice gives the password back
}

TEST(SignonDigest, IsMd5OfKeyDigestAndText) {
  const std::string key = "3a6b2aaa4a";
  const std::string pw = Md5Digest("secret1");
  // The order of the three parts matters, and the password goes in as its 16 raw digest bytes, not
  // as hex text.
  EXPECT_EQ(SignonDigest(key, pw), Md5Digest(key + pw + "AOL Instant Messenger (SM)"));
  EXPECT_EQ(SignonDigest(key, pw).size(), 16u);
}

TEST(SignonDigest, ChangesWithTheKey) {
  const std::string pw = Md5Digest("secret1");
  EXPECT_NE(SignonDigest("1234567890", pw), SignonDigest("1234567891", pw));
  EXPECT_NE(SignonDigest("1234567890", pw), SignonDigest("1234567890", Md5Digest("secret2")));
}

TEST(SignonDigest, KeyFromRealServerFixture) {
  // The auth 17,07 reply of the fixture carries the key as a word-length string.
  const auto text = tolvane::testing::ReadFixture("frames.txt");
  ASSERT_TRUE(text) << "cannot read " << tolvane::testing::FixturePath("frames.txt");
  std::istringstream in(*text);
  std::string line, key;
  while (std::getline(in, line)) {
    // Only data frames are of interest: 2a starts a FLAP frame and 02 is its channel. The prefix
    // is matched in the text, before the line is decoded.
    if (line.rfind("2a 02", 0) != 0) continue;
    std::string f = Hex(line);
    // Family and subtype follow the 6-byte FLAP header. The body starts at 6 + 10 = 16 with a
    // two-byte length, so more than 18 bytes means that at least one key byte is present.
    if (f.size() > 18 && f.substr(6, 4) == Hex("00 17 00 07")) {
      key = ByteReader(std::string_view(f).substr(16)).WordLenString();
      break;
    }
  }
  // If no frame matched, key is still empty and the test stops here.
  ASSERT_EQ(key.size(), 36u);
  EXPECT_EQ(key.substr(0, 8), "2fc0ccbf");
  EXPECT_EQ(SignonDigest(key, Md5Digest("secret1")).size(), 16u);
  EXPECT_NE(SignonDigest(key, Md5Digest("secret1")), SignonDigest(key, Md5Digest("secret2")));
}

}  // namespace
}  // namespace tolvane::codec
