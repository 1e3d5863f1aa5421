// Incoming channel-2 messages and 04,0B refusals, on the frames two real
// server releases relayed and on hand-built ones.
#include "rendezvous/rendezvous_block.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/rendezvous_packets.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::rendezvous {
namespace {

using testing::EngineHarness;
using testing::FindFrameIn;
using testing::Hex;
using Lines = std::vector<std::string>;
namespace snac = codec::snac;

constexpr const char* kNewest = "frames-newest.txt";
constexpr const char* kOlder = "frames-icons-rendezvous-v0161.txt";

std::string ChannelTwo(const std::string& cookie, const std::string& sender, const std::string& tlvs) {
  return testing::Snac(snac::kIncomingMessage, cookie + Hex("00 02") + codec::PrefixByteLen(sender) +
                                                   Hex("00 00 00 01 00 01 00 02 00 10") + tlvs);
}

std::string Block(std::uint16_t type, const std::string& cookie, std::string_view guid, const std::string& inner) {
  std::string b = codec::IntToWord(type) + cookie + CapabilityBytes(guid) + inner;
  return codec::MakeTLV(0x0005, b);
}

class IncomingRendezvous : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Connect(1);
    h.engine().Settings().diagnostics = [this](const Diagnostic& d) { diagnostics.push_back(d.source + ": " + d.reason); };
  }
  Lines Deliver(const testing::CapturedFrame& f) {
    h.Deliver(1, f.bytes);
    return h.TakeEvents();
  }
  EngineHarness h;
  std::vector<std::string> diagnostics;
};

// The capability list in the sender's user block holds the buddy-icon
// GUID ahead of the block: the branch comes from the block's own capability.
TEST_F(IncomingRendezvous, CapturedRelaysRouteByTheBlocksCapability) {
  for (const char* file : {kNewest, kOlder}) {
    SCOPED_TRACE(file);
    const testing::CapturedFrame proposal =
        FindFrameIn(file, "bos:bob", "alice proposes a direct IM to bob", snac::kIncomingMessage);
    ASSERT_NE(proposal.snac().find(CapabilityBytes(kBuddyIconGuid)), std::string::npos);
    EXPECT_EQ(Deliver(proposal), Lines{"IncomingDCRequest\talice"});
    EXPECT_EQ(Deliver(FindFrameIn(file, "bos:bob", "alice cancels her direct-IM proposal", snac::kIncomingMessage)),
              Lines{"DCRejected\talice"});
    // The file proposal goes to the file-transfer branch: no direct-IM or
    // other rendezvous event.
    for (const std::string& line :
         Deliver(FindFrameIn(file, "bos:bob", "alice proposes the file notes.txt", snac::kIncomingMessage))) {
      EXPECT_EQ(line.find("DC"), std::string::npos) << line;
      EXPECT_EQ(line.find("IncomingRendevousRequest"), std::string::npos) << line;
    }
    EXPECT_EQ(Deliver(FindFrameIn(file, "bos:bob", "alice accepts bob's direct-IM proposal", snac::kIncomingMessage)),
              Lines{});
    EXPECT_TRUE(diagnostics.empty());
  }
}

TEST_F(IncomingRendezvous, ChatInvitationIsReportedWithTheValuesOfTheBlockAndUserBlock) {
  const Lines events = Deliver(FindFrameIn(kNewest, "bos:bob", "alice invites bob to a chat room", snac::kIncomingMessage));
  ASSERT_EQ(events.size(), 1u);
  // Cookie, sender, user class (TLV 0x0001 of the user block), status
  // (TLV 0x0006), no TLV 0x0004 in the block, no port, the room descriptor.
  EXPECT_EQ(events[0],
            "IncomingRendevousRequest\t\\xD1\\xD2\\xD3\\xD4\\xD5\\xD6\\xD7\\xD8\talice\t\\x00\\x11\t"
            "\\x00\\x00\\x00\\x00\t\t0\t\\x00\\x04\\x16!aol://2719:10-4-lobby\\x00\\x00");
}

// frames.txt: the older server, a sender whose name holds a blank, and a
// cancel from a sender with a warning level.  A cancel acts only on a
// proposal of its sender's with its cookie: bob's proposal (the cookie of
// the capture's) is there for it.
TEST_F(IncomingRendezvous, FirstCaptureFile) {
  EXPECT_EQ(Deliver(testing::FindFrame("bos:bob", "alice proposes a direct IM to bob", snac::kIncomingMessage)),
            Lines{"IncomingDCRequest\tAl Ice"});
  h.engine().AcceptDC("alice");
  EXPECT_EQ(h.net().ConnectedHost(2), "127.0.0.1");
  EXPECT_EQ(h.net().ConnectedPort(2), 4321);
  for (const std::string& line :
       Deliver(testing::FindFrame("bos:bob", "alice proposes the file a.txt", snac::kIncomingMessage)))
    EXPECT_EQ(line.find("IncomingRendevousRequest"), std::string::npos) << line;
  const std::string cookie = Hex("a1 a2 a3 a4 a5 a6 00 00");
  h.DeliverSnac(1, ChannelTwo(cookie, "bob", Block(kProposal, cookie, kDirectImGuid, {})));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingDCRequest\tbob"});
  EXPECT_EQ(Deliver(testing::FindFrame("bos:alice", "bob cancels the direct IM proposal", snac::kIncomingMessage)),
            Lines{"DCRejected\tbob"});
  EXPECT_TRUE(diagnostics.empty());
}

// The older release rewrites TLV 0x0003 and appends TLV 0x0004; an
// acceptance connects where TLV 0x0003 says.
TEST_F(IncomingRendezvous, AcceptanceConnectsToTheProposedAddress) {
  struct Case {
    const char* file;
    const char* host;
  } cases[] = {{kNewest, "192.168.1.20"}, {kOlder, "127.0.0.1"}};
  for (const Case& c : cases) {
    EngineHarness e;
    e.Connect(1);
    e.Deliver(1, FindFrameIn(c.file, "bos:bob", "alice proposes a direct IM to bob", snac::kIncomingMessage).bytes);
    e.TakeEvents();
    e.engine().AcceptDC("Alice");
    const std::vector<std::string> sent = e.TakeSnacs(1);
    ASSERT_EQ(sent.size(), 1u) << c.file;
    EXPECT_EQ(sent[0], BuildDirectImAcceptance(Hex("a1 a2 a3 a4 a5 a6 a7 a8"), "alice")) << c.file;
    EXPECT_EQ(e.net().ConnectedHost(2), c.host) << c.file;
    EXPECT_EQ(e.net().ConnectedPort(2), 4443) << c.file;
  }
}

TEST_F(IncomingRendezvous, WhereToConnectWhenTheProposalNamesNoAddress) {
  const std::string cookie = Hex("01 02 03 04 05 06 00 00");
  struct Case {
    const char* what;
    std::string inner;
    const char* host;
  } cases[] = {
      {"0.0.0.0 and a seen address", Hex("00 03 00 04 00 00 00 00 00 05 00 02 11 5B 00 04 00 04 0A 01 02 03"),
       "10.1.2.3"},
      {"no 0x0003, a seen address", Hex("00 05 00 02 11 5B 00 04 00 04 0A 01 02 03"), "10.1.2.3"},
      {"0x0003 wins over a seen address", Hex("00 03 00 04 C0 A8 00 01 00 05 00 02 11 5B 00 04 00 04 0A 01 02 03"),
       "192.168.0.1"},
  };
  for (const Case& c : cases) {
    EngineHarness e;
    e.Connect(1);
    e.DeliverSnac(1, ChannelTwo(cookie, "carol", Block(kProposal, cookie, kDirectImGuid, c.inner)));
    EXPECT_EQ(e.TakeEvents(), Lines{"IncomingDCRequest\tcarol"}) << c.what;
    e.engine().AcceptDC("carol");
    EXPECT_EQ(e.net().ConnectedHost(2), c.host) << c.what;
  }
}

TEST_F(IncomingRendezvous, MissingOrTruncatedBlocksRaiseNothingAndAreReported) {
  const std::string cookie = Hex("01 02 03 04 05 06 00 00");
  const std::string cases[] = {
      ChannelTwo(cookie, "carol", Hex("00 0B 00 00")),                    // no TLV 0x0005
      ChannelTwo(cookie, "carol", Hex("00 05 00 04 00 00 01 02")),        // shorter than 26 bytes
      testing::Snac(snac::kIncomingMessage, cookie + Hex("00 02 05 63 61")),  // user block cut short
  };
  for (const std::string& s : cases) {
    diagnostics.clear();
    h.DeliverSnac(1, s);
    EXPECT_EQ(h.TakeEvents(), Lines{});
    EXPECT_EQ(diagnostics.size(), 1u);
  }
  // The next message is handled normally.
  h.DeliverSnac(1, ChannelTwo(cookie, "carol", Block(kProposal, cookie, kDirectImGuid, {})));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingDCRequest\tcarol"});
}

TEST_F(IncomingRendezvous, OtherCapabilitiesAreReportedWithTheSeenAddressRaw) {
  const std::string cookie = Hex("01 02 03 04 05 06 00 00");
  h.DeliverSnac(1, ChannelTwo(cookie, "carol",
                              Block(kProposal, cookie, kTalkGuid, Hex("00 04 00 04 0A 01 02 03 27 11 00 01 41"))));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingRendevousRequest\t\\x01\\x02\\x03\\x04\\x05\\x06\\x00\\x00\tcarol\t"
                                  "\\x00\\x10\t\t\\x0A\\x01\\x02\\x03\t0\tA"});
}

// A second proposal from the same user replaces the first; a cancel frees
// the entry, so the name is unknown afterwards.
TEST_F(IncomingRendezvous, SecondProposalReplacesTheFirstAndACancelFreesIt) {
  const std::string first = Hex("01 01 01 01 01 01 00 00");
  const std::string second = Hex("02 02 02 02 02 02 00 00");
  h.DeliverSnac(1, ChannelTwo(first, "carol", Block(kProposal, first, kDirectImGuid, Hex("00 03 00 04 0A 00 00 01 00 05 00 02 11 11"))));
  h.DeliverSnac(1, ChannelTwo(second, "carol", Block(kProposal, second, kDirectImGuid, Hex("00 03 00 04 0A 00 00 02 00 05 00 02 22 22"))));
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingDCRequest\tcarol", "IncomingDCRequest\tcarol"}));
  h.engine().AcceptDC("carol");
  EXPECT_EQ(h.TakeSnacs(1), std::vector<std::string>{BuildDirectImAcceptance(second, "carol")});
  EXPECT_EQ(h.net().ConnectedHost(2), "10.0.0.2");
  EXPECT_EQ(h.net().ConnectedPort(2), 0x2222);

  const std::string third = Hex("03 03 03 03 03 03 00 00");
  h.DeliverSnac(1, ChannelTwo(third, "dave", Block(kProposal, third, kDirectImGuid, {})));
  h.DeliverSnac(1, ChannelTwo(third, "dave", Block(kCancel, third, kDirectImGuid, Hex("00 0B 00 02 00 01"))));
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingDCRequest\tdave", "DCRejected\tdave"}));
  EXPECT_THROW(h.engine().RejectDC("dave"), std::invalid_argument);
}

// The table holds a record per entry in use, at most 101: when it is full
// the oldest unanswered proposal makes room for the next (reported); a
// refusal frees a record again, and then nothing has to make room.
TEST_F(IncomingRendezvous, PeerTableIsBounded) {
  const std::string cookie = Hex("01 02 03 04 05 06 00 00");
  for (int i = 0; i < 102; ++i) {
    const std::string name = "user" + std::to_string(i);
    h.DeliverSnac(1, ChannelTwo(cookie, name, Block(kProposal, cookie, kDirectImGuid, {})));
  }
  EXPECT_EQ(h.TakeEvents().size(), 102u);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].find("full"), std::string::npos) << diagnostics[0];
  EXPECT_NE(diagnostics[0].find("user0"), std::string::npos) << diagnostics[0];
  EXPECT_THROW(h.engine().RejectDC("user0"), std::invalid_argument) << "the oldest made room";
  h.engine().RejectDC("user101");
  h.engine().RejectDC("user7");
  h.DeliverSnac(1, ChannelTwo(cookie, "late", Block(kProposal, cookie, kDirectImGuid, {})));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingDCRequest\tlate"});
  EXPECT_EQ(diagnostics.size(), 1u) << "room was made although the table was not full";
  h.engine().RejectDC("user1");  // still there
}

// Our proposal refused with 04,0B: DCRejected names the refusing user and
// the listener is closed.  A refusal of a cookie that is not ours (a file's)
// raises nothing.
TEST_F(IncomingRendezvous, RefusalOfOurProposal) {
  h.engine().SendDirectIMRequest("alice", "127.0.0.1");
  const std::string cookie = h.engine().LastMessageCookie();
  ASSERT_EQ(h.net().At(2)->State(), SocketState::Listening);
  h.TakeSnacs(1);
  h.Deliver(1, FindFrameIn(kNewest, "bos:bob", "alice refuses bob's file proposal", snac::kClientMessageError).bytes);
  EXPECT_EQ(h.TakeEvents(), Lines{});
  h.DeliverSnac(1, BuildRendezvousRefusal(cookie, "alice", kRefuseDirectIm).replace(2, 2, Hex("00 0B")));
  EXPECT_EQ(h.TakeEvents(), Lines{"DCRejected\talice"});
  EXPECT_EQ(h.net().At(2), nullptr);
}

}  // namespace
}  // namespace tolvane::rendezvous
