/*
 * Compares the packets of a file offer, its acceptance and its refusal with bytes written out by
 * hand, so that a change in any field, length or order shows up.
 */
#include "transfer/file_transfer_packets.hpp"

#include "codec/bytes.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

namespace tolvane::transfer {
namespace {

using codec::HexToBin;
using testing::ExpectPackets;

TEST(FileTransferPackets, ProposalAcceptanceAndRefusalByteForByte) {
  const std::string cookie = HexToBin("01 02 03 04 05 06 00 00");
  // The size 1234 is 00 00 04 D2. The zero byte after the name ends it, and the block 27 12 that
  // follows gives the character set.
  const std::string descriptor = HexToBin("00 01 00 01 00 00 04 D2") + "a.txt" + HexToBin("00 27 12 00 08") +
                                 "us-ascii" + HexToBin("00 03 00 00");
  const std::string guid = HexToBin("09 46 13 43 4C 7F 11 D1 82 22 44 45 53 54 00 00");
  const std::string inner = HexToBin("00 0A 00 02 00 01 00 0F 00 00 00 0E 00 02") + "en" + HexToBin("00 0D 00 08") +
                            "us-ascii" + HexToBin("00 0C 00 02") + "hi" + HexToBin("00 03 00 04 7F 00 00 01") +
                            HexToBin("00 05 00 02 1A 0B") + HexToBin("27 11 00 1E") + descriptor;
  const std::string block = HexToBin("00 00") + cookie + guid + inner;
  const std::string head = HexToBin("00 04 00 06 00 00 00 00 00 00") + cookie + HexToBin("00 02 03") + "bob";
  ExpectPackets({
      {"descriptor of a.txt, 1234 bytes", BuildFileDescriptor("a.txt", 1234), descriptor},
      {"proposal", BuildFileProposal(cookie, "bob", "hi", "127.0.0.1", 0x1A0B, "a.txt", 1234),
       head + HexToBin("00 05") + codec::IntToWord(static_cast<long long>(block.size())) + block},
      {"acceptance", BuildFileAcceptance(cookie, "bob"),
       head + HexToBin("00 05 00 1A 00 02") + cookie + guid},
      {"refusal", BuildFileRefusal(cookie, "bob"),
       HexToBin("00 04 00 0B 00 00 00 00 00 00") + cookie + HexToBin("00 02 03") + "bob" +
           HexToBin("00 03 00 02 00 04")},
  });
  // Ties the length written by hand in inner to the descriptor: 8 + 5 + 5 + 8 + 4 = 30.
  EXPECT_EQ(descriptor.size(), 30u);
}

}  // namespace
}  // namespace tolvane::transfer
