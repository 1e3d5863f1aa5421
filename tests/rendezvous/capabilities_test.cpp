/*
 * Checks the capability table against literal GUIDs, names and flags, and then the functions that
 * turn those GUIDs into 16-byte values, into the block a client announces for itself, and into
 * readable text. CapabilityBytes ties the tests together, since several expected values are built
 * with it, so its own output is pinned to literal bytes first. The closing test feeds the text
 * function a list taken from a captured server frame.
 */
#include "rendezvous/capabilities.hpp"

#include "codec/bytes.hpp"
#include "codec/flap.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "support/fixtures.hpp"
#include "codec/userinfo.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvane::rendezvous {
namespace {

using tolvane::testing::Hex;
using tolvane::testing::FindFrame;

TEST(CapabilityTable, FourteenRowsInTableOrder) {
  const auto& t = CapabilityTable();
  // The index ties a GUID to the name and flags of its row, so the two arrays and the table must
  // keep one order. That order is not numeric: 09461345 stands before 09461343.
  const char* guids[] = {
      "09461341-4C7F-11D1-8222-444553540000", "09461345-4C7F-11D1-8222-444553540000",
      "09461343-4C7F-11D1-8222-444553540000", "09461346-4C7F-11D1-8222-444553540000",
      "09461347-4C7F-11D1-8222-444553540000", "09460001-4C7F-11D1-8222-444553540000",
      "09461348-4C7F-11D1-8222-444553540000", "0946134B-4C7F-11D1-8222-444553540000",
      "09460101-4C7F-11D1-8222-444553540000", "748F2420-6287-11D1-8222-444553540000",
      "09461342-4C7F-11D1-8222-444553540000", "0946134A-4C7F-11D1-8222-444553540000",
      "0946134D-4C7F-11D1-8222-444553540000", "0946134E-4C7F-11D1-8222-444553540000"};
  // A name carries its own ", " in front, so entries can be joined by plain concatenation. An
  // empty name marks a row that is shown as hex digits instead.
  const char* names[] = {", Talk",          ", Direct IM",         ", File Transfer",
                         ", Buddy Icon",    ", Add-Ins",           ", Security Enabled",
                         ", File Sharing",  ", Send BuddyList",    ", Live Video",
                         ", Chat",          "",                    "",
                         "",                ""};
  // Collects the 16-byte forms. A row adds at most one value, so a size of 14 shows that no two
  // rows share a GUID and that none is missing.
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].guid, guids[i]) << i;
    EXPECT_EQ(t[i].name, names[i]) << i;
    EXPECT_EQ(CapabilityBytes(t[i].guid).size(), 16u);
    distinct.insert(CapabilityBytes(t[i].guid));
    EXPECT_EQ(t[i].announced, i != 8) << i;      // all but Live Video
    EXPECT_EQ(t[i].secureOnly, i == 5) << i;     // only Security Enabled
  }
  EXPECT_EQ(distinct.size(), 14u);
}

// The bytes follow the digits as written, with no little-endian swap of the first three groups:
// 09461341 becomes 09 46 13 41, not 41 13 46 09.
TEST(CapabilityBytes, WrittenOrder) {
  EXPECT_EQ(CapabilityBytes(kTalkGuid), Hex("09 46 13 41 4C 7F 11 D1 82 22 44 45 53 54 00 00"));
  EXPECT_EQ(CapabilityBytes(kChatGuid), Hex("74 8F 24 20 62 87 11 D1 82 22 44 45 53 54 00 00"));
}

TEST(OwnCapabilityBlock, OrderAndSize) {
  // The GUIDs in the loop below differ only in their first four bytes. Chat has a different second
  // group too, so it is added separately.
  const std::string tail = Hex("4C 7F 11 D1 82 22 44 45 53 54 00 00");
  std::string want;
  // The block runs in ascending order, not in table order: 09461342 comes second here but is the
  // eleventh row of the table.
  for (const char* head : {"09 46 13 41", "09 46 13 42", "09 46 13 43", "09 46 13 45",
                           "09 46 13 46", "09 46 13 47", "09 46 13 48", "09 46 13 4A",
                           "09 46 13 4B", "09 46 13 4D", "09 46 13 4E"}) {
    want += Hex(head) + tail;
  }
  want += CapabilityBytes(kChatGuid);
  // Twelve entries of 16 bytes make 192. The secure form adds one more, which gives 208.
  EXPECT_EQ(OwnCapabilityBlock(false).size(), 192u);
  EXPECT_EQ(OwnCapabilityBlock(false), want);
  std::string secure = OwnCapabilityBlock(true);
  EXPECT_EQ(secure.size(), 208u);
  EXPECT_EQ(secure.substr(0, 192), want);
  // The extra entry goes at the very end, although 09460001 would sort before the others.
  EXPECT_EQ(secure.substr(192), Hex("09 46 00 01 4C 7F 11 D1 82 22 44 45 53 54 00 00"));
}

// Comparing sets leaves order aside and catches a row whose announced flag is changed without the
// block following, or the reverse.
TEST(OwnCapabilityBlock, HoldsExactlyTheAnnouncedRows) {
  std::set<std::string> announced, block;
  for (const Capability& c : CapabilityTable()) {
    if (c.announced && !c.secureOnly) announced.insert(CapabilityBytes(c.guid));
  }
  const std::string b = OwnCapabilityBlock(false);
  // Cuts the block into whole GUIDs, which relies on its size being a multiple of 16.
  for (std::size_t p = 0; p < b.size(); p += 16) block.insert(b.substr(p, 16));
  EXPECT_EQ(block, announced);
}

TEST(CapabilityPieceText, NamedAndHexForms) {
  EXPECT_EQ(CapabilityPieceText(Hex("09 46 13 45 4C 7F 11 D1 82 22 44 45 53 54 00 00")),
            ", Direct IM");
  EXPECT_EQ(CapabilityPieceText(Hex("09 46 13 4A 4C 7F 11 D1 82 22 44 45 53 54 00 00")),
            ", 0946134A4C7F11D18222444553540000");
  // Differs from Direct IM in its last byte.
  EXPECT_EQ(CapabilityPieceText(Hex("09 46 13 45 4C 7F 11 D1 82 22 44 45 53 54 00 01")),
            ", 094613454C7F11D18222444553540001");
  EXPECT_EQ(CapabilityPieceText(Hex("00 0b 00 00")), ", 000B0000");  // short piece
  EXPECT_EQ(CapabilityPieceText(""), ", ");
  for (const Capability& c : CapabilityTable()) {
    std::string text = CapabilityPieceText(CapabilityBytes(c.guid));
    if (c.name.empty()) {
      // Two characters of separator and 32 hex digits, two for each of the 16 bytes.
      EXPECT_EQ(text.size(), 34u) << c.guid;
    } else {
      EXPECT_EQ(text, c.name);
    }
  }
}

TEST(CapabilityListText, Cases) {
  EXPECT_EQ(CapabilityListText(CapabilityBytes(kDirectImGuid) + CapabilityBytes(kBuddyIconGuid)),
            "Direct IM, Buddy Icon");
  // The separator before the first entry is dropped in the list form, so an empty list gives empty
  // text, where an empty piece gives ", ".
  EXPECT_EQ(CapabilityListText(""), "");
  EXPECT_EQ(CapabilityListText(CapabilityBytes(kChatGuid)), "Chat");
  // Four more bytes after the list give one extra entry of 8 digits.
  EXPECT_EQ(CapabilityListText(CapabilityBytes(kDirectImGuid) + Hex("00 0B 00 00")),
            "Direct IM, 000B0000");
  EXPECT_EQ(CapabilityListText(Hex("12 34")), "1234");
}

TEST(CapabilityListText, RealServerUserBlock) {
  const std::string frame =
      FindFrame("bos:bob", "alice sends bob a channel-1 message").bytes;
  codec::SnacView snac = codec::ParseSnac(codec::ParseFlap(frame).data);
  codec::ByteReader r(snac.whole);
  // Passes the 10-byte SNAC header, the 8-byte cookie and the 2-byte channel, which leaves the
  // reader at the sender's user block.
  r.Skip(20);
  codec::UserInfo u = codec::ReadUserInfo(r);
  EXPECT_EQ(CapabilityListText(u.tlvs.Value(0x000D)),
            "09461342" "4C7F11D18222444553540000, File Transfer, Direct IM, Buddy Icon, Add-Ins, "
            "File Sharing, Send BuddyList, 0946134E4C7F11D18222444553540000, Chat");
}

}  // namespace
}  // namespace tolvane::rendezvous
