#include "messaging/messaging_packets.hpp"

#include "support/hex.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::messaging {
namespace {

using testing::ExpectPackets;
using testing::Hex;

const std::string kCookie = Hex("A1 A2 A3 A4 A5 A6 00 00");

std::string Capabilities(bool secure) {
  std::string block;
  for (const char* head : {"41", "42", "43", "45", "46", "47", "48", "4A", "4B", "4D", "4E"})
    block += Hex(std::string("09 46 13 ") + head + " 4C 7F 11 D1 82 22 44 45 53 54 00 00");
  block += Hex("74 8F 24 20 62 87 11 D1 82 22 44 45 53 54 00 00");
  if (secure) block += Hex("09 46 00 01 4C 7F 11 D1 82 22 44 45 53 54 00 00");
  return block;
}

TEST(MessagingPackets, ExactBytes) {
  ExpectPackets({
      {"message", BuildInstantMessage(kCookie, "bob", "hi"),
       Hex("00 04 00 06 00 00 11 47 00 06") + kCookie + Hex("00 01 03") + "bob" +
           Hex("00 02 00 11 05 01 00 03 01 01 02 01 01 00 06 00 00 00 00") + "hi"},
      {"empty message keeps the whole block, fragment length 4", BuildInstantMessage(kCookie, "bob", ""),
       Hex("00 04 00 06 00 00 11 47 00 06") + kCookie + Hex("00 01 03") + "bob" +
           Hex("00 02 00 0F 05 01 00 03 01 01 02 01 01 00 04 00 00 00 00")},
      {"name sent as given", BuildInstantMessage(kCookie, "Al Ice", "x"),
       Hex("00 04 00 06 00 00 11 47 00 06") + kCookie + Hex("00 01 06") + "Al Ice" +
           Hex("00 02 00 10 05 01 00 03 01 01 02 01 01 00 05 00 00 00 00") + "x"},
      {"message in UCS-2BE: the fragment's charset word", BuildInstantMessage(kCookie, "bob", Hex("00 E9"), 0x0002),
       Hex("00 04 00 06 00 00 11 47 00 06") + kCookie + Hex("00 01 03") + "bob" +
           Hex("00 02 00 11 05 01 00 03 01 01 02 01 01 00 06 00 02 00 00 00 E9")},
      {"icon request in ISO-8859-1", BuildIconRequest(kCookie, "bob", Hex("E9"), 0x0003),
       Hex("00 04 00 06 00 00 00 00 00 00") + kCookie + Hex("00 01 03") + "bob" +
           Hex("00 02 00 10 05 01 00 03 01 01 02 01 01 00 05 00 03 00 00 E9 00 09 00 00")},
      {"icon request without message", BuildIconRequest(kCookie, "bob", ""),
       Hex("00 04 00 06 00 00 00 00 00 00") + kCookie + Hex("00 01 03") + "bob" +
           Hex("00 02 00 0F 05 01 00 03 01 01 02 01 01 00 04 00 00 00 00 00 09 00 00")},
      {"expression", BuildAimExpression(kCookie, "bob", "ab", "m"),
       Hex("00 04 00 06 00 00 11 47 00 06") + kCookie + Hex("00 01 03") + "bob" +
           Hex("00 02 00 10 05 01 00 03 01 01 02 01 01 00 05 00 00 00 00") + "m" +
           Hex("00 0D 00 15  00 01 00 03 05") + "ab" + Hex("00 80 00 03 05") + "ab" + Hex("00 82 00 03 05") + "ab" +
           Hex("00 09 00 00")},
      {"expression, empty: three TLVs holding only 05", BuildAimExpression(kCookie, "bob", "", ""),
       Hex("00 04 00 06 00 00 11 47 00 06") + kCookie + Hex("00 01 03") + "bob" +
           Hex("00 02 00 0F 05 01 00 03 01 01 02 01 01 00 04 00 00 00 00"
               "00 0D 00 0F 00 01 00 01 05 00 80 00 01 05 00 82 00 01 05 00 09 00 00")},
      {"profile request 1", BuildUserInfoRequest("bob", 1), Hex("00 02 00 15 00 00 21 6E 00 15 00 00 00 01 03") + "bob"},
      {"profile request 2", BuildUserInfoRequest("bob", 2), Hex("00 02 00 15 00 00 21 6E 00 15 00 00 00 02 03") + "bob"},
      {"profile request 3", BuildUserInfoRequest("bob", 3), Hex("00 02 00 15 00 00 21 6E 00 15 00 00 00 04 03") + "bob"},
      {"profile request 4", BuildUserInfoRequest("bob", 4), Hex("00 02 00 15 00 00 21 6E 00 15 00 00 00 08 03") + "bob"},
      {"profile request 5", BuildUserInfoRequest("bob", 5), Hex("00 02 00 15 00 00 21 6E 00 15 00 00 00 07 03") + "bob"},
      {"profile request 0: no flags", BuildUserInfoRequest("bob", 0), Hex("00 02 00 15 00 00 21 6E 00 15 03") + "bob"},
      {"profile request 6: no flags", BuildUserInfoRequest("bob", 6), Hex("00 02 00 15 00 00 21 6E 00 15 03") + "bob"},
      {"warning, anonymous", BuildWarning("bob", true), Hex("00 04 00 08 00 00 00 1B 00 08 00 01 03") + "bob"},
      {"warning, named", BuildWarning("bob", false), Hex("00 04 00 08 00 00 00 1B 00 08 00 00 03") + "bob"},
      {"idle 2 minutes", BuildIdle(2), Hex("00 01 00 11 00 00 00 00 00 11 00 00 00 78")},
      {"idle 0", BuildIdle(0), Hex("00 01 00 11 00 00 00 00 00 11 00 00 00 00")},
      {"idle -1 minute", BuildIdle(-1), Hex("00 01 00 11 00 00 00 00 00 11 00 00 FF C4")},
      {"typing", BuildTyping("bob", 2),
       Hex("00 04 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 03") + "bob" + Hex("00 02")},
      {"away", BuildAway("gone"),
       Hex("00 02 00 04 00 00 00 00 00 04 00 03 00 1F") + "text/aolrtf; charset=\"us-ascii\"" + Hex("00 04 00 04") +
           "gone"},
      {"away in ISO-8859-1", BuildAway(Hex("E9"), 0x0003),
       Hex("00 02 00 04 00 00 00 00 00 04 00 03 00 21") + "text/aolrtf; charset=\"iso-8859-1\"" +
           Hex("00 04 00 01 E9")},
      {"profile in UCS-2BE", BuildProfile(Hex("27 13"), false, 0x0002),
       Hex("00 02 00 04 00 00 00 00 00 04 00 01 00 24") + "text/x-aolrtf; charset=\"unicode-2-0\"" +
           Hex("00 02 00 02 27 13 00 05 00 C0") + Capabilities(false)},
      {"back from away", BuildAway(""),
       Hex("00 02 00 04 00 00 00 00 00 04 00 03 00 1F") + "text/aolrtf; charset=\"us-ascii\"" + Hex("00 04 00 00")},
      {"profile", BuildProfile("<b>x</b>", false),
       Hex("00 02 00 04 00 00 00 00 00 04 00 01 00 21") + "text/x-aolrtf; charset=\"us-ascii\"" +
           Hex("00 02 00 08") + "<b>x</b>" + Hex("00 05 00 C0") + Capabilities(false)},
      {"profile with security", BuildProfile("", true),
       Hex("00 02 00 04 00 00 00 00 00 04 00 01 00 21") + "text/x-aolrtf; charset=\"us-ascii\"" + Hex("00 02 00 00") +
           Hex("00 05 00 D0") + Capabilities(true)},
      {"invisible", BuildGhostStatus(true), Hex("00 01 00 1E 00 00 00 00 00 1E 00 06 00 04 00 00 01 00")},
      {"visible", BuildGhostStatus(false), Hex("00 01 00 1E 00 00 00 00 00 1E 00 06 00 04 00 00 00 00")},
  });
}

TEST(MessagingPackets, ProfileCommandStartsWithTheFixed37Bytes) {
  const std::string p = BuildProfile("", false);
  EXPECT_EQ(p.substr(10, 37), Hex("00 01 00 21 74 65 78 74 2F 78 2D 61 6F 6C 72 74 66 3B 20 63 68 61 72 73 65 74 3D 22"
                                  "75 73 2D 61 73 63 69 69 22"));
}

TEST(MessagingPackets, WhatDoesNotFitThrows) {
  const std::string longName(256, 'n');
  EXPECT_THROW(BuildInstantMessage(kCookie, longName, "x"), std::out_of_range);
  EXPECT_THROW(BuildWarning(longName, false), std::out_of_range);
  EXPECT_THROW(BuildUserInfoRequest(longName, 1), std::out_of_range);
  EXPECT_THROW(BuildTyping(longName, 0), std::out_of_range);
  EXPECT_THROW(BuildInstantMessage(kCookie, "bob", std::string(65535, 'x')), std::out_of_range);
  EXPECT_THROW(BuildAway(std::string(65536, 'x')), std::out_of_range);
  EXPECT_THROW(BuildTyping("bob", -1), std::out_of_range);
  EXPECT_THROW(BuildTyping("bob", 65536), std::out_of_range);
  // 35791394 minutes are 2147483640 seconds; one more minute overflows.
  EXPECT_EQ(BuildIdle(35791394).substr(10), Hex("7F FF FF F8"));
  EXPECT_THROW(BuildIdle(35791395), std::overflow_error);
  EXPECT_THROW(BuildIdle(-35791395), std::overflow_error);
}

}  // namespace
}  // namespace tolvane::messaging
