/*
 * Pins the sign-on and service set-up packets byte for byte. Each table row pairs the output of
 * one builder with the bytes it must equal, and ExpectPackets compares the two as hex text under
 * the row's name. The builders are called directly, with no engine or socket, so a mismatch points
 * at the encoding and not at the order of sending.
 */
#include "signon/setup_packets.hpp"

#include "support/hex.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

namespace tolvane::signon {
namespace {

using testing::ExpectPackets;
using testing::Hex;

TEST(SetupPackets, ExactBytes) {
  // The whole table is built before the first comparison, so a mistyped Hex literal throws and no
  // row is checked. A mismatch, by contrast, is recorded and the later rows still run. The
  // own-name row appends "Al Ice" outside Hex, which would throw on the "l"; the 06 before it is
  // the length of the name.
  ExpectPackets({
      {"cookie greeting", BuildCookieGreeting("\x01\x02\x03"), Hex("00 00 00 01 00 06 00 03 01 02 03")},
      {"cookie greeting, empty cookie", BuildCookieGreeting(""), Hex("00 00 00 01 00 06 00 00")},
      {"main family versions", BuildMainFamilyVersions(),
       Hex("00 01 00 17 00 00 00 00 00 00  00 01 00 03 00 13 00 02 00 02 00 01 00 03 00 01"
           "00 15 00 01 00 04 00 01 00 06 00 01 00 09 00 01 00 0A 00 01 00 0B 00 01")},
      {"service family versions", BuildServiceFamilyVersions(),
       Hex("00 01 00 17 00 00 00 00 00 17 00 01 00 03 00 07 00 01")},
      {"rate request", BuildRateRequest(), Hex("00 01 00 06 00 00 00 00 00 06")},
      {"rate acknowledgement", BuildRateAcknowledgement(),
       Hex("00 01 00 08 00 00 00 00 00 08 00 01 00 02 00 03 00 04 00 05")},
      {"own information request", BuildOwnInformationRequest(), Hex("00 01 00 0E 00 00 00 00 00 0E")},
      {"list rights request", BuildListRightsRequest(), Hex("00 13 00 02 00 00 00 00 00 02")},
      {"list request", BuildListRequest(), Hex("00 13 00 04 00 00 00 00 00 00")},
      {"location rights request", BuildRightsRequest(0x0002), Hex("00 02 00 02 00 00 00 00 00 02")},
      {"chat navigation rights request", BuildRightsRequest(0x000D), Hex("00 0D 00 02 00 00 00 00 00 02")},
      {"message parameters request", BuildMessageParametersRequest(), Hex("00 04 00 04 00 00 00 00 00 00")},
      {"message parameters", BuildMessageParameters(),
       Hex("00 04 00 02 00 00 00 00 00 00  00 00 00 00 00 03 1F 40 03 E7 03 E7 00 00 00 00")},
      {"own-name query", BuildOwnNameQuery("Al Ice"), Hex("00 02 00 0B 00 00 20 20 00 0B 06") + "Al Ice"},
      {"main client ready", BuildMainClientReady(),
       Hex("00 01 00 02 00 00 00 00 00 02"
           "00 01 00 04 01 10 08 E5  00 13 00 03 01 10 08 E5  00 02 00 01 01 10 08 E5"
           "00 03 00 01 01 10 08 E5  00 04 00 01 01 10 08 E5  00 06 00 01 01 10 08 E5"
           "00 08 00 01 01 04 00 01  00 09 00 01 01 10 08 E5  00 0A 00 01 01 10 08 E5"
           "00 0B 00 01 01 10 08 E5")},
      {"service client ready", BuildServiceClientReady(),
       Hex("00 01 00 02 00 00 00 00 00 02 00 01 00 04 00 10 08 E5 00 07 00 01 00 10 08 E5")},
      {"service request for buddy art", BuildServiceRequest(0x0010), Hex("00 01 00 04 00 00 00 00 00 00 00 10")},
  });
}

// The length of the name travels in a single byte, so 255 is the longest that fits.
TEST(SetupPackets, OwnNameQueryRefusesNamesLongerThan255) {
  // 10 bytes of SNAC header, 1 length byte and 255 of name make 266.
  EXPECT_EQ(BuildOwnNameQuery(std::string(255, 'a')).size(), 10u + 1u + 255u);
  EXPECT_THROW(BuildOwnNameQuery(std::string(256, 'a')), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::signon
