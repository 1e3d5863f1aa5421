// Every rendezvous message the engine writes, byte for byte.
#include "rendezvous/rendezvous_block.hpp"
#include "rendezvous/rendezvous_packets.hpp"

#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "rendezvous/capabilities.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

namespace tolvane::rendezvous {
namespace {

using testing::Hex;

// The cookie as raw bytes for the builders; kC below is the same eight bytes as hex text for the
// expected packets, so the two must change together.
const std::string kCookie = Hex("11 22 33 44 55 66 00 00");
const std::string kC = "11 22 33 44 55 66 00 00 ";
// The channel word 2, then the recipient's name behind its length byte.
const std::string kToBob = "00 02 03 62 6F 62 ";
// Spelled out instead of taken from CapabilityBytes, so that the expected packets do not depend on
// the code under test.
const std::string kDim = "09 46 13 45 4C 7F 11 D1 82 22 44 45 53 54 00 00 ";
// TLV 0x000A with the value 1 and an empty TLV 0x000F, ten bytes that follow the capability in the
// proposals and invitations below.
const std::string kStart = "00 0A 00 02 00 01 00 0F 00 00 ";

// SNAC header of a 04,06 with zero flags, then the cookie, 18 bytes in all. The request id is a
// parameter because it differs by message: zero for a direct IM proposal, 00 0A 00 06 for a
// cancel, 00 01 00 06 for a chat invitation. Refusals and the cancel with a 5-byte id are written
// out in full, since their subtype or cookie differs.
std::string Head(const std::string& requestId) { return "00 04 00 06 00 00 " + requestId + " " + kC; }

TEST(RendezvousPackets, EveryMessageByteForByte) {
  // The length of TLV 0x0005 counts the type word, cookie and capability, 2 + 8 + 16 = 26 (00 1A,
  // the whole acceptance), plus the inner TLVs. The direct IM proposal adds 10 for kStart, 8 for
  // the address and 6 for the port, which makes 50 or 00 32. The closing 00 03 00 00 is therefore
  // outside the block, as an empty TLV of the message itself. With the 5-byte id the cancel's
  // block shrinks from 32 to 29 bytes.
  testing::ExpectPackets({
      {"direct IM proposal", BuildDirectImProposal(kCookie, "bob", "192.168.1.20", 4443),
       Hex(Head("00 00 00 00") + kToBob + "00 05 00 32 00 00 " + kC + kDim + kStart +
           "00 03 00 04 C0 A8 01 14 00 05 00 02 11 5B 00 03 00 00")},
      {"direct IM acceptance", BuildDirectImAcceptance(kCookie, "bob"),
       Hex(Head("00 00 00 00") + kToBob + "00 05 00 1A 00 02 " + kC + kDim)},
      {"cancel of a direct IM", BuildCancel(kCookie, "bob", CapabilityBytes(kDirectImGuid)),
       Hex(Head("00 0A 00 06") + kToBob + "00 05 00 20 00 01 " + kC + kDim + "00 0B 00 02 00 01")},
      {"cancel with a 5-byte id writes those bytes in both places",
       BuildCancel(Hex("AA BB CC DD EE"), "bob", CapabilityBytes(kDirectImGuid)),
       Hex("00 04 00 06 00 00 00 0A 00 06 AA BB CC DD EE " + kToBob + "00 05 00 1D 00 01 AA BB CC DD EE " + kDim +
           "00 0B 00 02 00 01")},
      {"video proposal", BuildVideoProposal(kCookie, "bob"),
       Hex(Head("00 00 00 00") + kToBob + "00 05 00 2C 00 00 " + kC + "09 46 01 01 4C 7F 11 D1 82 22 44 45 53 54 00 00 " +
           kStart + "00 03 00 04 7F 00 00 01 00 03 00 00")},
      {"talk proposal", BuildTalkProposal(kCookie, "bob", "10.0.0.7"),
       Hex(Head("00 00 00 00") + kToBob + "00 05 00 34 00 00 " + kC + "09 46 13 41 4C 7F 11 D1 82 22 44 45 53 54 00 00 " +
           kStart + "00 03 00 04 0A 00 00 07 27 11 00 04 00 00 00 01 00 03 00 00")},
      {"get-file proposal", BuildGetFileProposal(kCookie, "bob", 4443),
       Hex(Head("00 00 00 00") + kToBob + "00 05 00 61 00 00 " + kC + "09 46 13 48 4C 7F 11 D1 82 22 44 45 53 54 00 00 " +
           kStart +
           "00 02 00 04 7F 00 00 01 00 16 00 04 80 FF FF FE 00 03 00 04 7F 00 00 01 00 05 00 02 11 5B "
           "00 17 00 1B F4 5B 27 11 00 09 00 12 00 02 00 00 00 01 00 27 12 00 08 75 73 2D 61 73 63 69 69 "
           "00 03 00 00")},
      {"game proposal", BuildGameProposal(kCookie, "bob", "chess", "http://g", "hi"),
       Hex(Head("00 00 00 00") + kToBob + "00 05 00 70 00 00 " + kC + "09 46 13 47 4C 7F 11 D1 82 22 44 45 53 54 00 00 " +
           kStart +
           "00 0E 00 02 65 6E 00 0D 00 08 75 73 2D 61 73 63 69 69 00 0C 00 06 00 00 00 00 68 69 "
           "00 07 00 08 68 74 74 70 3A 2F 2F 67 "
           "27 11 00 20 00 00 01 00 05 07 4C 7F 11 D1 82 22 44 45 53 54 00 00 00 09 00 05 63 68 65 73 73 "
           "00 00 00 00 00 00 03 00 00")},
      {"chat invitation: exchange 5 only inside the text, the word stays 00 04",
       BuildChatInvitation(kCookie, "bob", "hi", "lobby", 5),
       Hex(Head("00 01 00 06") + kToBob + "00 05 00 5B 00 00 " + kC + "74 8F 24 20 62 87 11 D1 82 22 44 45 53 54 00 00 " +
           kStart +
           "00 0E 00 02 65 6E 00 0D 00 08 75 73 2D 61 73 63 69 69 00 0C 00 02 68 69 "
           "27 11 00 1B 00 04 16 21 61 6F 6C 3A 2F 2F 32 37 31 39 3A 31 30 2D 35 2D 6C 6F 62 62 79 00 00 "
           "00 03 00 00")},
      {"buddy list, element 0 empty: count 3", BuildBuddyListSending(kCookie, "bob", "G", {"", "al", "bo", "cy"}),
       Hex(Head("00 01 00 06") + kToBob + "00 05 00 39 00 00 " + kC + "09 46 13 4B 4C 7F 11 D1 82 22 44 45 53 54 00 00 " +
           kStart + "27 11 00 11 00 01 47 00 03 00 02 61 6C 00 02 62 6F 00 02 63 79 00 03 00 00")},
      {"buddy list of three: count 2, all three written", BuildBuddyListSending(kCookie, "bob", "G", {"al", "bo", "cy"}),
       Hex(Head("00 01 00 06") + kToBob + "00 05 00 39 00 00 " + kC + "09 46 13 4B 4C 7F 11 D1 82 22 44 45 53 54 00 00 " +
           kStart + "27 11 00 11 00 01 47 00 02 00 02 61 6C 00 02 62 6F 00 02 63 79 00 03 00 00")},
      {"direct IM refusal", BuildRendezvousRefusal(kCookie, "bob", kRefuseDirectIm),
       Hex("00 04 00 0B 00 00 00 00 00 00 " + kC + kToBob + "00 03 00 02 00 01")},
      {"file refusal", BuildRendezvousRefusal(kCookie, "bob", kRefuseFile),
       Hex("00 04 00 0B 00 00 00 00 00 00 " + kC + kToBob + "00 03 00 02 00 04")},
  });
}

TEST(RendezvousPackets, RecipientAsPassedAndTooLongNamesThrow) {
  // The name keeps its capitals and its blank on the wire; the builder does not normalize it.
  const std::string snac = BuildVideoProposal(kCookie, "Bo B");
  // Offset 20 is past the header (10), cookie (8) and channel (2); the five bytes are the length
  // and the name. The literal is split because a hex escape takes in every hex digit that follows,
  // so the B would otherwise become part of it.
  EXPECT_EQ(snac.substr(20, 5), std::string("\x04" "Bo B", 5));
  // The name's length is written in one byte, so 255 is the most it can state and 256 is the first
  // size that must be refused.
  EXPECT_THROW(BuildVideoProposal(kCookie, std::string(256, 'a')), std::out_of_range);
}

// The newest server relays the block byte for byte, so what a client sent
// is in its TLV 0x0005: ours must be the same bytes.
TEST(RendezvousPackets, BlocksAsTheRealServerRelayedThem) {
  // Finds a captured message by its description and returns the value of its TLV 0x0005.
  const auto block = [](const char* context) {
    const testing::CapturedFrame f =
        testing::FindFrameIn("frames-newest.txt", "bos:bob", context, codec::snac::kIncomingMessage);
    const std::string snac = f.snac();
    // Returns a string of its own, because the frame and the SNAC it was parsed from end with this
    // call.
    return std::string(ParseRendezvousMessage(codec::ParseSnac(snac)).tlvs.Value(0x0005));
  };
  // The cookies used in the captures. They are repeated inside the block, so any other value would
  // make the comparison fail. The cancel uses the same one as the proposal it withdraws.
  const std::string a = Hex("a1 a2 a3 a4 a5 a6 a7 a8");
  const std::string b = Hex("b1 b2 b3 b4 b5 b6 b7 b8");
  const std::string d = Hex("d1 d2 d3 d4 d5 d6 d7 d8");
  // Cuts the same TLV value out of a message we built by offset, without the parser used for the
  // captures. For "bob" the TLV starts at 24.
  const auto sentBlock = [](const std::string& snac, std::size_t nameLength) {
    // 04,06: header, cookie, channel, name, then TLV 0x0005.
    const std::size_t at = 10 + 8 + 2 + 1 + nameLength;
    // The length is big-endian: 00 32 gives 50. The casts matter where char is signed, since a
    // byte of 0x80 or more would otherwise count as negative.
    const std::size_t length = static_cast<unsigned char>(snac[at + 2]) * 256u + static_cast<unsigned char>(snac[at + 3]);
    // Skips the TLV's type and length and stops at its end, so the empty TLV 0x0003 that follows a
    // proposal is not compared.
    return snac.substr(at + 4, length);
  };
  // Both sides are compared as hex so that a failure prints readably. The address and port have to
  // be those alice proposed in the capture.
  EXPECT_EQ(codec::BinToHex(sentBlock(BuildDirectImProposal(a, "bob", "192.168.1.20", 4443), 3)),
            codec::BinToHex(block("alice proposes a direct IM to bob")));
  EXPECT_EQ(codec::BinToHex(sentBlock(BuildDirectImAcceptance(b, "bob"), 3)),
            codec::BinToHex(block("alice accepts bob's direct-IM proposal")));
  EXPECT_EQ(codec::BinToHex(sentBlock(BuildCancel(a, "bob", CapabilityBytes(kDirectImGuid)), 3)),
            codec::BinToHex(block("alice cancels her direct-IM proposal")));
  // Exchange 4 and the room name reappear in the block's room text as 10-4-lobby, so these
  // arguments must match the captured invitation as well.
  EXPECT_EQ(codec::BinToHex(sentBlock(BuildChatInvitation(d, "bob", "Join me in this chat", "lobby", 4), 3)),
            codec::BinToHex(block("alice invites bob to a chat room")));
}

}  // namespace
}  // namespace tolvane::rendezvous
