// Every ODC2 frame the engine writes, byte for byte, and the embedded files
// of direct-IM messages.
#include "directim/odc2_packets.hpp"

#include "support/hex.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

namespace tolvane::directim {
namespace {

using testing::Hex;

const std::string kCookie = Hex("11 22 33 44 55 66 00 00");
const std::string kC = "11 22 33 44 55 66 00 00 ";

TEST(Odc2Packets, FramesByteForByte) {
  std::string pad;
  for (int i = 0; i < 29; ++i) pad += " 00";
  const std::string header = "4F 44 43 32 00 4C 00 01 00 06 00 00 " + kC + "00 00 00 00 00 00 00 00 ";
  testing::ExpectPackets({
      {"message of 5 bytes: 81 bytes, payload length 5, flags 0060",
       BuildOdc2Frame(BuildMessageFrame(kCookie, "bob", "hello")),
       Hex(header + "00 00 00 05 00 00 00 00 00 00 00 60 00 00 00 00 62 6F 62" + pad + " 68 65 6C 6C 6F")},
      {"message in UCS-2BE: the charset word at 32",
       BuildOdc2Frame(BuildMessageFrame(kCookie, "bob", Hex("27 13"), 0x0002)),
       Hex(header + "00 00 00 02 00 02 00 00 00 00 00 60 00 00 00 00 62 6F 62" + pad + " 27 13")},
      {"greeting", BuildOdc2Frame(BuildGreetingFrame(kCookie, "bob")),
       Hex(header + "00 00 00 00 00 00 00 00 00 00 00 60 00 00 00 00 62 6F 62" + pad)},
      {"typing 2: flags 006A, no payload", BuildOdc2Frame(BuildTypingFrame(kCookie, "bob", 2)),
       Hex(header + "00 00 00 00 00 00 00 00 00 00 00 6A 00 00 00 00 62 6F 62" + pad)},
  });
  EXPECT_EQ(BuildOdc2Frame(BuildMessageFrame(kCookie, "bob", "hello")).size(), 81u);
  for (int status : {0, 1, 3}) {
    const std::string f = BuildTypingFrame(kCookie, "bob", status);
    EXPECT_EQ(f.substr(32, 2), Hex(status == 0 ? "00 62" : status == 1 ? "00 66" : "00 72")) << status;
  }
  EXPECT_THROW(BuildTypingFrame(kCookie, "bob", 4), std::out_of_range);
  EXPECT_THROW(BuildMessageFrame(kCookie, std::string(33, 'a'), "x"), std::out_of_range);
  EXPECT_EQ(BuildEmbeddedFileText("a.txt", "AB"),
            "<IMG SRC=\"a.txt\" ID=\"1\" DATASIZE=\"2\"><BINARY><DATA ID=\"1\" SIZE=\"2\">AB</DATA></BINARY>");
}

TEST(Odc2Packets, EmbeddedFilesAndMessages) {
  const auto file = ParseEmbeddedFile(BuildEmbeddedFileText("pic.gif", std::string("\0\xFF<x>", 5)));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "pic.gif");
  EXPECT_EQ(file->data, std::string("\0\xFF<x>", 5));
  EXPECT_FALSE(ParseEmbeddedFile("a <binary> tag in lower case"));
  const auto noEnd = ParseEmbeddedFile("<IMG SRC=\"f\"><BINARY><DATA ID=\"1\">abc");
  ASSERT_TRUE(noEnd);
  EXPECT_EQ(noEnd->name, "f");
  EXPECT_EQ(noEnd->data, "");
}

}  // namespace
}  // namespace tolvane::directim
