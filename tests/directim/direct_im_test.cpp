// Direct IM on the in-memory sockets: the listening side's cookie check,
// frames cut by their header whatever pieces arrive, the frame bound, and
// the commands on a connection.
#include "directim/odc2_packets.hpp"
#include "rendezvous/rendezvous_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "support/engine_harness.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tolvane::directim {
namespace {

using testing::EngineHarness;
using testing::Hex;
using Lines = std::vector<std::string>;

class DirectIm : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Connect(1);
    h.engine().Settings().diagnostics = [this](const Diagnostic& d) { diagnostics.push_back(d.reason); };
    h.engine().SendDirectIMRequest("Bob", "127.0.0.1");
    cookie = h.engine().LastMessageCookie();
    h.TakeSnacs(1);
  }
  // A connection to the listener (index 2), accepted at the index returned.
  int Offer() {
    const int next = h.net().HighestIndex() + 1;
    h.net().OfferConnection(2);
    return next;
  }
  std::string Frame(const std::string& payload, const std::string& withCookie = "") {
    return BuildOdc2Frame(BuildMessageFrame(withCookie.empty() ? cookie : withCookie, "bob", payload));
  }
  // Bob connects and greets: the connection at 3 is the peer.
  int Establish() {
    const int index = Offer();
    h.Deliver(index, BuildOdc2Frame(BuildGreetingFrame(cookie, "bob")));
    EXPECT_EQ(h.TakeEvents(), Lines{"DCEstablished\tBob"});
    return index;
  }
  EngineHarness h;
  std::string cookie;
  std::vector<std::string> diagnostics;
};

TEST_F(DirectIm, TheListenerAcceptsOnlyTheCookieOfItsProposal) {
  ASSERT_EQ(h.net().At(2)->State(), SocketState::Listening);
  // A stranger with another cookie, and one that sends garbage: both closed.
  const int stranger = Offer();
  h.Deliver(stranger, BuildOdc2Frame(BuildGreetingFrame(Hex("99 99 99 99 99 99 00 00"), "bob")));
  const int garbage = Offer();
  h.Deliver(garbage, "GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(h.TakeEvents(), Lines{});
  EXPECT_EQ(h.net().At(stranger), nullptr);
  EXPECT_EQ(h.net().At(garbage), nullptr);
  EXPECT_EQ(diagnostics.size(), 2u);
  // One that hangs up before its first frame is dropped without a word.
  const int quitter = Offer();
  h.Deliver(quitter, "OD");
  h.net().RemoteClose(quitter);
  EXPECT_EQ(h.TakeEvents(), Lines{});
  EXPECT_EQ(h.net().At(quitter), nullptr);
  // The listener still waits; the real peer comes in, its greeting split.
  ASSERT_NE(h.net().At(2), nullptr);
  const int peer = Offer();
  const std::string greeting = BuildOdc2Frame(BuildGreetingFrame(cookie, "bob"));
  h.Deliver(peer, greeting.substr(0, 16));  // split inside the cookie
  EXPECT_EQ(h.TakeEvents(), Lines{});
  h.Deliver(peer, greeting.substr(16) + Frame("hi"));
  EXPECT_EQ(h.TakeEvents(),
            (Lines{"DCEstablished\tBob", "IncomingDCMessage\tBob\thi", "IncomingMessage\tBob\thi\t0\t-"}));
  EXPECT_EQ(h.net().At(2), nullptr);  // the listener is closed once the peer is in
}

TEST_F(DirectIm, FramesAreCutByTheirHeader) {
  const int peer = Establish();
  // One frame in 1-byte pieces.
  const std::string one = Frame("piecewise");
  for (char c : one) h.Deliver(peer, std::string(1, c));
  EXPECT_EQ(h.TakeEvents(),
            (Lines{"IncomingDCMessage\tBob\tpiecewise", "IncomingMessage\tBob\tpiecewise\t0\t-"}));
  // Three frames in one read (a typing frame among them raises nothing).
  h.Deliver(peer, Frame("a") + BuildOdc2Frame(BuildTypingFrame(cookie, "bob", 1)) + Frame("bc"));
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingDCMessage\tBob\ta", "IncomingMessage\tBob\ta\t0\t-",
                                   "IncomingDCMessage\tBob\tbc", "IncomingMessage\tBob\tbc\t0\t-"}));
  // A frame split inside its header, the rest with the start of the next.
  const std::string two = Frame("first") + Frame("second");
  h.Deliver(peer, two.substr(0, 30));
  h.Deliver(peer, two.substr(30, 60));
  h.Deliver(peer, two.substr(90));
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingDCMessage\tBob\tfirst", "IncomingMessage\tBob\tfirst\t0\t-",
                                   "IncomingDCMessage\tBob\tsecond", "IncomingMessage\tBob\tsecond\t0\t-"}));
  // A longer header than 76 is skipped by its length.
  std::string longer = Frame("x");
  longer.replace(4, 2, Hex("00 50"));
  longer.insert(76, 4, '\0');
  h.Deliver(peer, longer);
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingDCMessage\tBob\tx", "IncomingMessage\tBob\tx\t0\t-"}));
  // A file, every byte value in it.
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  h.Deliver(peer, Frame(BuildEmbeddedFileText("all.bin", bytes)));
  const Lines files = h.TakeEvents();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("IncomingDCFile\tBob\tall.bin\t\\x00\\x01", 0), 0u) << files[0];
}

TEST_F(DirectIm, BadHeadersCloseOnlyThatConnection) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header length below 76", Hex("4F 44 43 32 00 4B") + std::string(80, '\0')},
      {"payload over the bound", [] {
         std::string f = BuildOdc2Frame(BuildGreetingFrame(Hex("00 00 00 00 00 00 00 00"), "bob"));
         f.replace(28, 4, Hex("00 80 00 01"));
         return f;
       }()},
      {"another cookie", BuildOdc2Frame(BuildMessageFrame(Hex("77 77 77 77 77 77 00 00"), "bob", "x"))},
  };
  for (const Case& c : cases) {
    EngineHarness e;
    e.Connect(1);
    e.engine().SendDirectIMRequest("bob", "127.0.0.1");
    const std::string k = e.engine().LastMessageCookie();
    e.engine().SendDirectIMRequest("carol", "127.0.0.1");  // listens at 3
    e.net().OfferConnection(2);                             // bob at 4
    e.Deliver(4, BuildOdc2Frame(BuildGreetingFrame(k, "bob")));
    e.TakeEvents();
    std::string bytes = c.bytes;
    if (std::string(c.what) == "payload over the bound") bytes.replace(12, 8, k);
    e.Deliver(4, bytes);
    const Lines events = e.TakeEvents();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].rfind("Error\tdirect IM connection with bob closed", 0), 0u) << c.what << ": " << events[0];
    EXPECT_EQ(e.net().At(4), nullptr) << c.what;
    EXPECT_EQ(e.net().At(3)->State(), SocketState::Listening) << c.what;  // carol's listener is untouched
    EXPECT_THROW(e.engine().SendDCMessage("bob", "x"), std::invalid_argument) << c.what;
  }
}

TEST_F(DirectIm, CommandsOnTheConnection) {
  const int peer = Establish();
  h.engine().SendDCMessage("b o B", "hello");
  h.engine().SetDCTyping("bob", 2);
  const std::vector<std::string> sent = h.net().TakeSends(peer);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], BuildOdc2Frame(BuildMessageFrame(cookie, "b o B", "hello")));  // the name as the host wrote it
  EXPECT_EQ(sent[1], BuildOdc2Frame(BuildTypingFrame(cookie, "Bob", 2)));

  const std::string path = (std::filesystem::temp_directory_path() / "tolvane_dim_file.bin").string();
  { std::ofstream(path, std::ios::binary) << std::string("\x00\x01\xFF", 3); }
  h.engine().SendDCFile("bob", path);
  EXPECT_EQ(h.net().TakeSent(peer),
            BuildOdc2Frame(BuildMessageFrame(cookie, "Bob", BuildEmbeddedFileText("tolvane_dim_file.bin", std::string("\x00\x01\xFF", 3)))));
  h.engine().Settings().directImPayloadLimit = 50;
  EXPECT_THROW(h.engine().SendDCFile("bob", path), std::length_error);
  std::remove(path.c_str());
  EXPECT_THROW(h.engine().SendDCFile("bob", path), std::runtime_error);  // gone
  EXPECT_EQ(h.net().TakeSent(peer), "");

  EXPECT_THROW(h.engine().SendDCMessage("nobody", "x"), std::invalid_argument);
  EXPECT_THROW(h.engine().SendDCFile("nobody", path), std::runtime_error);  // no file: fails first
  { std::ofstream(path, std::ios::binary) << "x"; }
  EXPECT_THROW(h.engine().SendDCFile("nobody", path), std::invalid_argument);
  std::remove(path.c_str());
  EXPECT_THROW(h.engine().RejectDC("nobody"), std::invalid_argument);
  h.engine().SetDCTyping("nobody", 1);  // nothing
  h.engine().SendODC2Packet("nobody", "x");

  // After the peer closes, frames end as DataDropped with the socket index.
  h.net().RemoteClose(peer);
  h.TakeEvents();
  h.engine().SendDCMessage("bob", "late");
  const Lines dropped = h.TakeEvents();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].rfind("DataDropped\t" + std::to_string(peer) + "\t", 0), 0u) << dropped[0];

  h.engine().CloseDCConnection("bob");
  EXPECT_EQ(h.net().At(peer), nullptr);
  EXPECT_THROW(h.engine().SendDCMessage("bob", "x"), std::invalid_argument);
}

TEST_F(DirectIm, CancelClosesOurListenerAndWritesTheProposalsCapability) {
  h.engine().CancelReq(cookie, "Bob");
  EXPECT_EQ(h.TakeSnacs(1), std::vector<std::string>{rendezvous::BuildCancel(cookie, "Bob", codec::GuidToBin("09461345-4C7F-11D1-8222-444553540000"))});
  EXPECT_EQ(h.net().At(2), nullptr);
  h.engine().SendVideoRequest("bob");
  const std::string video = h.engine().LastMessageCookie();
  h.TakeSnacs(1);
  h.engine().CancelReq(video, "bob");
  EXPECT_EQ(h.TakeSnacs(1), std::vector<std::string>{rendezvous::BuildCancel(video, "bob", codec::GuidToBin("09460101-4C7F-11D1-8222-444553540000"))});
}

TEST_F(DirectIm, TheConnectingSideGreetsAndChecksCookies) {
  EngineHarness e;
  e.Connect(1);
  const std::string k = Hex("0A 0B 0C 0D 0E 0F 00 00");
  std::string block = Hex("00 00") + k + codec::GuidToBin("09461345-4C7F-11D1-8222-444553540000") +
                      Hex("00 03 00 04 7F 00 00 01 00 05 00 02 11 5B");
  e.DeliverSnac(1, testing::Snac(codec::snac::kIncomingMessage,
                                 k + Hex("00 02 03 61 6C 69 00 00 00 00") + codec::MakeTLV(5, block)));
  e.engine().AcceptDC("ali");
  e.net().CompleteConnect(2);
  EXPECT_EQ(e.TakeEvents(), (Lines{"IncomingDCRequest\tali", "DCEstablished\tali"}));
  EXPECT_EQ(e.net().TakeSent(2), BuildOdc2Frame(BuildGreetingFrame(k, "ali")));
  e.Deliver(2, BuildOdc2Frame(BuildMessageFrame(k, "me", "yo")));
  EXPECT_EQ(e.TakeEvents(), (Lines{"IncomingDCMessage\tali\tyo", "IncomingMessage\tali\tyo\t0\t-"}));
  e.Deliver(2, BuildOdc2Frame(BuildMessageFrame(Hex("01 01 01 01 01 01 00 00"), "me", "forged")));
  const Lines events = e.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("Error\t", 0), 0u);
  EXPECT_EQ(e.net().At(2), nullptr);
}

TEST_F(DirectIm, LogOffClosesEveryPeerConnection) {
  const int peer = Establish();
  EXPECT_THROW(h.engine().SendDirectIMRequest("bob", "127.0.0.1"), std::logic_error);  // up already
  h.engine().SendDirectIMRequest("carol", "127.0.0.1");
  h.engine().SendDirectIMRequest("carol", "127.0.0.1");  // replaces the first: its listener goes
  const int carolListener = h.net().HighestIndex();
  EXPECT_EQ(carolListener, peer + 1);  // one listener for carol, the first one's slot taken again
  h.engine().LogOff();
  EXPECT_EQ(h.net().At(peer), nullptr);
  EXPECT_EQ(h.net().At(carolListener), nullptr);
  EXPECT_THROW(h.engine().SendDCMessage("bob", "x"), std::invalid_argument);
}

}  // namespace
}  // namespace tolvane::directim
