#include "signon/login_packets.hpp"

#include "codec/digest.hpp"

#include "support/hex.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::signon {
namespace {

using testing::ExpectPackets;
using testing::Hex;

// Client identification, written out by hand from the values the client
// announces: name text, 01 09, 00 05, 00 02, 00 00, 0C DC, 00 00 00 EE, en, us.
std::string Identification() {
  return Hex("00 03 00 2D") + "AOL Instant Messenger, version 5.2.3292/WIN32" +
         Hex("00 16 00 02 01 09  00 17 00 02 00 05  00 18 00 02 00 02  00 19 00 02 00 00"
             "00 1A 00 02 0C DC  00 14 00 04 00 00 00 EE  00 0E 00 02") +
         "en" + Hex("00 0F 00 02") + "us";
}

TEST(LoginPackets, ExactBytes) {
  ExpectPackets({
      {"roasted login, name unchanged with blank and capitals", BuildPlainLoginFrame("Al Ice", "secret1"),
       Hex("00 00 00 01  00 01 00 06") + "Al Ice" + Hex("00 02 00 07 80 43 E2 B6 5C F2 EA") + Identification() +
           Hex("00 4A 00 01 03")},
      {"roasted login, empty password, no multi-connection flag",
       BuildPlainLoginFrame("bob", "", codec::DefaultRoastingTable(), false, 0),
       Hex("00 00 00 01  00 01 00 03") + "bob" + Hex("00 02 00 00") + Identification()},
      {"roasted login, multi-connection flag 1", BuildPlainLoginFrame("bob", "", codec::DefaultRoastingTable(), false, 1),
       Hex("00 00 00 01  00 01 00 03") + "bob" + Hex("00 02 00 00") + Identification() + Hex("00 4A 00 01 01")},
      {"flap version", BuildFlapVersion(), Hex("00 00 00 01")},
      {"key request", BuildKeyRequest("alice"),
       Hex("00 17 00 06 00 00 00 00 00 00  00 01 00 05") + "alice" + Hex("00 4B 00 00 00 5A 00 00")},
      {"login request", BuildLoginRequest("alice", std::string(16, '\x11')),
       Hex("00 17 00 02 00 00 00 00 00 00  00 01 00 05") + "alice" + Hex("00 25 00 10") + std::string(16, '\x11') +
           Hex("00 4C 00 00") + Identification() + Hex("00 4A 00 01 03")},
      {"login request, no multi-connection flag", BuildLoginRequest("alice", std::string(16, '\x11'), false, 0),
       Hex("00 17 00 02 00 00 00 00 00 00  00 01 00 05") + "alice" + Hex("00 25 00 10") + std::string(16, '\x11') +
           Hex("00 4C 00 00") + Identification()},
  });
  EXPECT_THROW(BuildLoginRequest("alice", std::string(16, '\x11'), false, 256), std::out_of_range);
  EXPECT_THROW(BuildPlainLoginFrame("bob", "", codec::DefaultRoastingTable(), false, -1), std::out_of_range);
}

// The sign-off of a session whose login asked to be told why: the captured
// one of the newest release (TLV 0x0009 = 01, one byte, then the page), a
// two-byte code, and the 4-byte sign-off of a login that did not ask.
TEST(LoginPackets, SignOffReadsTheCodeAndThePage) {
  const SignOff captured = ParseSignOff(Hex("00 09 00 01 01 00 0b 00 05") + "https");
  EXPECT_TRUE(captured.present);
  EXPECT_EQ(captured.code, 1);
  EXPECT_EQ(captured.url, "https");
  const SignOff wide = ParseSignOff(Hex("00 09 00 02 01 02"));
  EXPECT_EQ(wide.code, 0x0102);
  EXPECT_EQ(wide.url, "");
  EXPECT_FALSE(ParseSignOff("").present);
  EXPECT_FALSE(ParseSignOff(Hex("00 0b 00 01 41")).present);
}

TEST(LoginPackets, DigestOfPlainAndOfHashedPassword) {
  // MD5(key + MD5("secret1") + "AOL Instant Messenger (SM)"), computed apart.
  const std::string key = "2fc0ccbf-be09-4c6b-a0c2-bda52f491ec7";
  const std::string want = Hex("df 67 2c 26 fc 3d 33 be d6 84 af 28 6a ad 07 b5");
  EXPECT_EQ(LoginDigest(key, "secret1", false), want);
  // The hashed form of the password is the Base64 text of MD5("secret1").
  EXPECT_EQ(LoginDigest(key, "5S2YxFmBmhF3WTbY37t5KQ==", true), want);
  // Only the first 16 decoded bytes count: trailing Base64 text changes nothing.
  EXPECT_EQ(LoginDigest(key, "5S2YxFmBmhF3WTbY37t5KQ==AAAA", true), want);
  EXPECT_NE(LoginDigest(key, "secret2", false), want);
}

}  // namespace
}  // namespace tolvane::signon
