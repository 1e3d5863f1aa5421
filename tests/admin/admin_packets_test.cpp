#include "admin/admin_packets.hpp"

#include "codec/bytes.hpp"
#include "support/packet_cases.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::admin {
namespace {

using testing::Hex;

using testing::ExpectPackets;

const DirectoryFields kAllFields{"Ann", "Lee", "M", "Ng", "us", "CA", "LA", "annie", "90001", "1 Elm"};

TEST(AdminPackets, AdministrationRequests) {
  ExpectPackets({
      {"password: new first, then old", BuildPasswordChange("old", "newpw"),
       Hex("00 07 00 04 00 00 00 00 00 04 00 02 00 05 6E 65 77 70 77 00 12 00 03 6F 6C 64")},
      {"password, both empty", BuildPasswordChange("", ""),
       Hex("00 07 00 04 00 00 00 00 00 04 00 02 00 00 00 12 00 00")},
      {"e-mail", BuildEmailChange("a@b.c"), Hex("00 07 00 04 00 00 67 24 00 04 00 11 00 05 61 40 62 2E 63")},
      {"screen-name format", BuildUserNameFormat("Al Ice"),
       Hex("00 07 00 04 00 00 00 01 00 04 00 01 00 06 41 6C 20 49 63 65")},
      {"confirmation", BuildAccountConfirmation(), Hex("00 07 00 06 00 00 66 CA 00 06")},
      {"registration status 3", BuildRegStatus(3), Hex("00 07 00 04 00 00 00 00 00 04 00 13 00 02 00 03")},
      {"registration status 65535", BuildRegStatus(65535), Hex("00 07 00 04 00 00 00 00 00 04 00 13 00 02 FF FF")},
      {"account info: formatted name", BuildAccountInfoRequest(1), Hex("00 07 00 02 00 00 00 00 00 00 00 01 00 00")},
      {"account info: e-mail", BuildAccountInfoRequest(2), Hex("00 07 00 02 00 00 00 00 00 00 00 11 00 00")},
      {"account info: status", BuildAccountInfoRequest(3), Hex("00 07 00 02 00 00 00 00 00 00 00 13 00 00")},
      {"account info: other types send the header alone", BuildAccountInfoRequest(4),
       Hex("00 07 00 02 00 00 00 00 00 00")},
      {"account info: type 0", BuildAccountInfoRequest(0), Hex("00 07 00 02 00 00 00 00 00 00")},
  });
  EXPECT_THROW(BuildRegStatus(65536), std::out_of_range);
  EXPECT_THROW(BuildRegStatus(-1), std::out_of_range);
}

TEST(AdminPackets, Searches) {
  ExpectPackets({
      {"by interest", BuildInterestSearch("chess"),
       Hex("00 0F 00 02 00 00 72 84 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 01 "
         "00 0B 00 05 63 68 65 73 73")},
      {"by information, all fields empty", BuildInformationSearch(DirectoryFields{}),
       Hex("00 0F 00 02 00 00 00 00 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 00 "
         "00 0A 00 02 00 01")},
      {"by information, every field", BuildInformationSearch(kAllFields),
       Hex("00 0F 00 02 00 00 00 00 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 00 "
         "00 01 00 03 41 6E 6E 00 02 00 03 4C 65 65 00 03 00 01 4D 00 04 00 02 4E 67 "
         "00 06 00 02 75 73 00 07 00 02 43 41 00 08 00 02 4C 41 "
         "00 0A 00 1D 00 01 00 0C 00 05 61 6E 6E 69 65 00 0D 00 05 39 30 30 30 31 00 21 00 05 31 20 45 6C 6D")},
      {"by information, only last name and ZIP", BuildInformationSearch(DirectoryFields{"", "Lee", "", "", "", "", "", "", "9", ""}),
       Hex("00 0F 00 02 00 00 00 00 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 00 "
         "00 02 00 03 4C 65 65 00 0A 00 07 00 01 00 0D 00 01 39")},
      {"by e-mail: 11 address bytes right after the header", BuildEmailSearch("a@b.example"),
       Hex("00 0A 00 02 00 00 00 00 00 02 61 40 62 2E 65 78 61 6D 70 6C 65")},
  });
  EXPECT_EQ(BuildEmailSearch("abc@def.com").size(), 21u);
}

TEST(AdminPackets, DirectoryAndInvitation) {
  ExpectPackets({
      {"directory info, all empty: eleven TLVs", BuildSetDirectoryInfo(DirectoryFields{}),
       Hex("00 02 00 09 00 00 00 02 00 09 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 06 00 00 "
         "00 07 00 00 00 08 00 00 00 0A 00 02 00 01 00 0C 00 00 00 0D 00 00 00 21 00 00")},
      {"directory info, every field", BuildSetDirectoryInfo(kAllFields),
       Hex("00 02 00 09 00 00 00 02 00 09 00 01 00 03 41 6E 6E 00 02 00 03 4C 65 65 00 03 00 01 4D "
         "00 04 00 02 4E 67 00 06 00 02 75 73 00 07 00 02 43 41 00 08 00 02 4C 41 00 0A 00 02 00 01 "
         "00 0C 00 05 61 6E 6E 69 65 00 0D 00 05 39 30 30 30 31 00 21 00 05 31 20 45 6C 6D")},
      {"directory info request", BuildDirectoryInfoRequest("alice"),
       Hex("00 02 00 0B 00 00 0F 54 00 0B 05 61 6C 69 63 65")},
      {"friend invitation", BuildFriendInvite("f@x.y", "hi"),
       Hex("00 06 00 02 00 00 00 00 00 00 00 11 00 05 66 40 78 2E 79 00 15 00 02 68 69")},
  });
  EXPECT_THROW(BuildDirectoryInfoRequest(std::string(256, 'a')), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::admin
