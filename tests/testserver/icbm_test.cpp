// Messages relayed between two signed-on users.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "steps.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

// Eight bytes, the width Read() cuts off the front of an incoming body. Tests put the same value
// into the message and, for channel 2, into the rendezvous block, so a relayed copy can be
// compared whole.
const std::string kCookie = Hex("11 22 33 44 55 66 00 00");
// A 16-byte capability. It serves both as an entry of alice's published list and as the service a
// rendezvous block names. kIconCap differs from it in the fourth byte alone.
const std::string kDirectIm = Hex("09 46 13 45 4C 7F 11 D1 82 22 44 45 53 54 00 00");
const std::string kIconCap = Hex("09 46 13 46 4C 7F 11 D1 82 22 44 45 53 54 00 00");

// Starts each test with alice and bob signed on to one server. Tests send on one user's connection
// and read what comes out on the other's.
class IcbmTest : public ServerFixture {
 protected:
  // A failed ASSERT here keeps gtest from running the test body, so the tests can use both
  // connections without checking them again.
  void SetUp() override {
    alice_ = Alice();
    bob_ = Bob();
    ASSERT_NE(alice_.bos, nullptr);
    ASSERT_NE(bob_.bos, nullptr);
  }

  // 04,07 as bob gets it: cookie, channel, sender block, the rest.
  struct Incoming {
    std::string cookie;
    std::uint16_t channel = 0;
    ParsedUser sender;
    TlvList tlvs;
  };
  // Fixed offsets first: cookie at 0 to 7, channel word at 8 and 9, sender block from 10. A body
  // shorter than eight bytes makes substr throw std::out_of_range, which gtest reports as a
  // failure of that test.
  static Incoming Read(const Frame& f) {
    const std::string body = f.Body();
    Incoming in;
    in.cookie = body.substr(0, 8);
    in.channel = static_cast<std::uint16_t>(codec::WordToInt(body.substr(8, 2)));
    in.sender = ParseUser(body, 10);
    // sender.end is an offset into the whole body, not into the block that began at 10, so the
    // remaining TLVs are cut from the body itself.
    in.tlvs = TlvList::Parse(std::string_view(body).substr(in.sender.end));
    return in;
  }

  SignedOn alice_;
  SignedOn bob_;
};

TEST_F(IcbmTest, ChannelOneMessageCarriesSenderInfoAndTheBlockAsSent) {
  // The recipient is written "BOB" while other tests write "bob", so this also checks that the
  // lookup ignores case. The last argument false leaves the ack request out.
  alice_.bos->SendSnac(codec::snac::kSendMessage, ChannelOneIcbm(kCookie, "BOB", "<HTML>hello bob</HTML>", false),
                       0x11470006);
  auto msg = bob_.bos->WaitSnac(codec::snac::kIncomingMessage);
  ASSERT_TRUE(msg.has_value());
  const Incoming in = Read(*msg);
  EXPECT_EQ(in.cookie, kCookie);
  EXPECT_EQ(in.channel, 1);
  // The sender shows as "Al Ice", with capitals and a space, though messages to her are addressed
  // to "alice".
  EXPECT_EQ(in.sender.name, "Al Ice");
  EXPECT_EQ(in.sender.warning, 0);
  ASSERT_FALSE(in.sender.tlvs.items.empty());
  EXPECT_EQ(in.sender.tlvs.Types().front(), 0x0003);
  EXPECT_TRUE(in.sender.tlvs.Get(0x0001).has_value());
  EXPECT_EQ(in.tlvs.Get(0x0002), MessageBlock("<HTML>hello bob</HTML>"));
  EXPECT_FALSE(in.tlvs.Get(0x0003).has_value()) << "the ack request is not passed on";
  // No ack was asked for: alice gets none.
  alice_.bos->SendSnac(codec::snac::kOwnInfoRequest, "");
  // The server's frames arrive in order on one connection, so an ack sent for the message before
  // this reply would have been passed over by the wait and would show up in Skipped().
  ASSERT_TRUE(alice_.bos->WaitSnac(codec::snac::kOwnInfo).has_value());
  for (const Frame& f : alice_.bos->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kMessageAck));
}

TEST_F(IcbmTest, CharsetWordsAndTextBytesAreRelayedUntouched) {
  // Two message fragments: UCS-2BE (charset 0x0002, with a surrogate pair
  // and an odd last byte) and ISO-8859-1 (0x0003, subset 0xFFFF).
  const std::string ucs2 = Hex("00 68 00 E9 27 13 D8 3D DE 00 00");
  const std::string latin1 = Hex("63 61 66 E9 80");
  // Each text fragment's length counts four bytes for the two charset words plus the text: 4 + 11
  // = 15 for the first, 4 + 5 = 9 for the second. A server that re-encoded the text or dropped the
  // odd last byte would change the block.
  const std::string block = Hex("05 01 00 03 01 01 02") + Hex("01 01") + codec::IntToWord(4 + ucs2.size()) +
                            Hex("00 02 00 00") + ucs2 + Hex("01 01") + codec::IntToWord(4 + latin1.size()) +
                            Hex("00 03 FF FF") + latin1;
  alice_.bos->SendSnac(codec::snac::kSendMessage,
                       kCookie + codec::IntToWord(1) + codec::PrefixByteLen("bob") + codec::MakeTLV(0x0002, block));
  auto msg = bob_.bos->WaitSnac(codec::snac::kIncomingMessage);
  ASSERT_TRUE(msg.has_value());
  const auto relayed = Read(*msg).tlvs.Get(0x0002);
  ASSERT_TRUE(relayed.has_value());
  EXPECT_EQ(codec::BinToHex(*relayed), codec::BinToHex(block));
}

TEST_F(IcbmTest, AckRequestIsAnsweredAndAutoResponseFlagPassedOn) {
  // The argument true adds the ack request. TLV 0x0004 has no value, so its presence is the whole
  // flag, and the check on bob's side asks just for that.
  std::string body = ChannelOneIcbm(kCookie, "bob", "back soon", true) + codec::MakeTLV(0x0004, "");
  alice_.bos->SendSnac(codec::snac::kSendMessage, body, 0x0600);
  auto ack = alice_.bos->WaitSnac(codec::snac::kMessageAck);
  ASSERT_TRUE(ack.has_value());
  // The ack carries the request id of the message it answers, which lets a client match the two.
  EXPECT_EQ(ack->Snac().requestId, 0x0600u);
  EXPECT_EQ(ack->Body(), kCookie + codec::IntToWord(1) + codec::PrefixByteLen("bob"));
  auto msg = bob_.bos->WaitSnac(codec::snac::kIncomingMessage);
  ASSERT_TRUE(msg.has_value());
  EXPECT_TRUE(Read(*msg).tlvs.Get(0x0004).has_value());
}

TEST_F(IcbmTest, RecipientOfflineGetsNotOnlineError) {
  // Carol is not signed on by this fixture. An ack is asked for on purpose: the error must come
  // without an ack ahead of it.
  alice_.bos->SendSnac(codec::snac::kSendMessage, ChannelOneIcbm(kCookie, "carol", "anyone?", true), 0x11470006);
  auto err = alice_.bos->WaitSnac(codec::snac::kIcbmError);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Snac().requestId, 0x11470006u);
  EXPECT_EQ(err->Body(), Hex("00 04"));
  for (const Frame& f : alice_.bos->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kMessageAck));
}

TEST_F(IcbmTest, RendezvousRelayedWithCapabilitiesAndTheSeenAddress) {
  // Alice publishes capabilities first: they travel in her user info block.
  alice_.bos->SendSnac(codec::snac::kSetUserInfo, codec::MakeTLV(0x0005, kDirectIm + kIconCap));
  struct Case {
    std::uint16_t type;
    bool addressAdded;
  };
  // Both rounds send the same block apart from the type word, so the type alone decides whether
  // the server adds the address it saw.
  for (const Case& k : {Case{0x0000, true}, Case{0x0001, false}}) {
    // The address in 0x0003 is already the loopback one the server sees. Rewriting it would change
    // no byte, which leaves the appended 0x0004 as the one visible difference.
    const std::string inner = codec::MakeTLV(0x000A, codec::IntToWord(1)) + codec::MakeTLV(0x000F, "") +
                              codec::MakeTLV(0x0003, Hex("7F 00 00 01")) +
                              codec::MakeTLV(0x0005, codec::IntToWord(4321));
    // Type word, cookie and capability take 2 + 8 + 16 = 26 bytes, and the inner TLVs follow
    // directly without a count or length.
    const std::string block = codec::IntToWord(k.type) + kCookie + kDirectIm + inner;
    alice_.bos->SendSnac(codec::snac::kSendMessage,
                         kCookie + codec::IntToWord(2) + codec::PrefixByteLen("bob") +
                             codec::MakeTLV(0x0005, block) + codec::MakeTLV(0x0003, ""));
    auto msg = bob_.bos->WaitSnac(codec::snac::kIncomingMessage);
    ASSERT_TRUE(msg.has_value());
    const Incoming in = Read(*msg);
    EXPECT_EQ(in.channel, 2);
    EXPECT_EQ(in.sender.tlvs.Get(0x000D), kDirectIm + kIconCap);
    // The empty 0x0003 sent beside the block must be gone here. This check also guarantees that
    // 0x0005 is present before it is dereferenced below.
    ASSERT_EQ(in.tlvs.Types(), std::vector<std::uint16_t>{0x0005});
    const std::string relayed = *in.tlvs.Get(0x0005);
    if (k.addressAdded) {
      EXPECT_EQ(relayed, block + codec::MakeTLV(0x0004, Hex("7F 00 00 01")));
    } else {
      EXPECT_EQ(relayed, block);
    }
    // Taken inside the loop so that this round's ack is not left queued to satisfy the wait of the
    // next one.
    EXPECT_TRUE(alice_.bos->WaitSnac(codec::snac::kMessageAck).has_value());
  }
}

TEST_F(IcbmTest, TypingAndClientErrorsAreRelayedUnderTheSendersName) {
  // Both kinds share one layout: cookie, channel, name, then a word. The server swaps the
  // recipient's name for the sender's, so the body grows from 16 to 19 bytes as "bob" becomes "Al
  // Ice", and the rest must stay as sent.
  for (const codec::SnacId relay : {codec::snac::kTypingNotice, codec::snac::kClientMessageError}) {
    alice_.bos->SendSnac(relay,
                         std::string(8, '\0') + codec::IntToWord(1) + codec::PrefixByteLen("bob") +
                             codec::IntToWord(2));
    auto relayed = bob_.bos->WaitSnac(relay);
    ASSERT_TRUE(relayed.has_value()) << relay.subtype;
    EXPECT_EQ(relayed->Body(),
              std::string(8, '\0') + codec::IntToWord(1) + codec::PrefixByteLen("Al Ice") + codec::IntToWord(2));
  }
}

TEST_F(IcbmTest, WarningsRaiseTheLevelAndTellTheTarget) {
  struct Case {
    bool anonymous;
    std::uint16_t delta, level;
  };
  // 10% twice, then anonymous 3% steps; the level never passes 99.9%.
  std::vector<Case> cases{{false, 100, 100}, {false, 100, 200}, {true, 30, 230}};
  // The levels add up across rounds, 100, then 200, then 230 in tenths of a percent, so the order
  // of the cases matters.
  for (const Case& k : cases) {
    alice_.bos->SendSnac(codec::snac::kWarnRequest, codec::IntToWord(k.anonymous ? 1 : 0) + codec::PrefixByteLen("bob"),
                         0x1B0008);
    auto reply = alice_.bos->WaitSnac(codec::snac::kWarnReply);
    ASSERT_TRUE(reply.has_value());
    // The reply gives the raise first and the resulting level second.
    EXPECT_EQ(reply->Body(), codec::IntToWord(k.delta) + codec::IntToWord(k.level));
    auto notice = bob_.bos->WaitSnac(codec::snac::kWarningLevel);
    ASSERT_TRUE(notice.has_value());
    const std::string body = notice->Body();
    EXPECT_EQ(body.substr(0, 2), codec::IntToWord(k.level));
    // The notice starts with the new level. A named warning continues with the warner's user info
    // block at offset 2, an anonymous one ends there.
    if (k.anonymous) {
      EXPECT_EQ(body.size(), 2u) << "an anonymous warning names nobody";
    } else {
      EXPECT_EQ(ParseUser(body, 2).name, "Al Ice");
    }
  }
  // Bob's own information shows the level too.
  bob_.bos->SendSnac(codec::snac::kOwnInfoRequest, "");
  auto own = bob_.bos->WaitSnac(codec::snac::kOwnInfo);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(ParseUser(own->Body()).warning, 230);

  // Puts bob just below the limit. A named warning would add 100, but 980 + 100 passes 999, so the
  // reply must report the raise that really took place: 999 - 980 = 19.
  server_.Run([](Server& s) { s.SendWarningLevel("bob", 980); });
  // Waiting for bob's notice makes sure the new level is in place before alice warns him over a
  // different connection.
  ASSERT_TRUE(bob_.bos->WaitSnac(codec::snac::kWarningLevel).has_value());
  alice_.bos->SendSnac(codec::snac::kWarnRequest, codec::IntToWord(0) + codec::PrefixByteLen("bob"));
  auto capped = alice_.bos->WaitSnac(codec::snac::kWarnReply);
  ASSERT_TRUE(capped.has_value());
  EXPECT_EQ(capped->Body(), codec::IntToWord(19) + codec::IntToWord(999));
}

TEST_F(IcbmTest, BlockedSenderIsToldTheRecipientIsNotOnline) {
  // One entry is stored, with bob as the blocker. The test then sends in both directions, and each
  // must be refused with an error.
  server_.Run([](Server& s) { s.AddStoredBlock("bob", "alice"); });
  alice_.bos->SendSnac(codec::snac::kSendMessage, ChannelOneIcbm(kCookie, "bob", "hi", false));
  auto err = alice_.bos->WaitSnac(codec::snac::kIcbmError);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Body(), Hex("00 04"));
  // The block holds the other way round too.
  bob_.bos->SendSnac(codec::snac::kSendMessage, ChannelOneIcbm(kCookie, "alice", "hi", false));
  EXPECT_TRUE(bob_.bos->WaitSnac(codec::snac::kIcbmError).has_value());
  // Bob's error shows that his message was already handled. The round trip then brings in what the
  // server had sent alice up to that point, so a message let through would be among the skipped
  // frames.
  ASSERT_TRUE(RoundTrip(*alice_.bos));
  for (const Frame& f : alice_.bos->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kIncomingMessage));
  ASSERT_TRUE(RoundTrip(*bob_.bos));
  for (const Frame& f : bob_.bos->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kIncomingMessage));
}

TEST_F(IcbmTest, RateChangeNoticeCarriesTheClassRecord) {
  server_.Run([](Server& s) { s.SendRateChange("alice", 2); });
  auto notice = alice_.bos->WaitSnac(codec::snac::kRateChange);
  ASSERT_TRUE(notice.has_value());
  const std::string body = notice->Body();
  // A leading word and then a 35-byte class record. The word repeats the 2 passed above, and the
  // record opens with class 0x0001.
  ASSERT_EQ(body.size(), 2u + 35u);
  EXPECT_EQ(body.substr(0, 4), Hex("00 02 00 01"));
}

}  // namespace
}  // namespace tolvane::testserver::testing

namespace tolvane::testserver::testing {
namespace {

// Both relay styles on a proposal that names an address other than the one
// the server saw: byte for byte, or 0x0003 rewritten and 0x0004 appended.
class RelayStyleTest : public ServerFixture, public ::testing::WithParamInterface<RendezvousRelay> {
 protected:
  // The server options must be ready before the base class is built, so a lambda called on the
  // spot prepares them. GetParam() is static and gtest sets the parameter before constructing the
  // fixture, so it can be used this early.
  RelayStyleTest() : ServerFixture([] {
    ServerOptions o = DefaultOptions();
    o.rendezvousRelay = GetParam();
    return o;
  }()) {}
};

TEST_P(RelayStyleTest, ProposalAddressAsTheStyleSays) {
  SignedOn alice = Alice(), bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  const std::string inner = codec::MakeTLV(0x000A, codec::IntToWord(1)) +
                            codec::MakeTLV(0x0003, codec::HexToBin("C0 A8 01 14")) +
                            codec::MakeTLV(0x0005, codec::IntToWord(4443));
  // Type 0 marks a proposal, the kind whose address the server may touch. The 0x0003 inside
  // differs from the loopback address, so a rewrite cannot go unnoticed.
  const std::string block = codec::IntToWord(0) + kCookie + kDirectIm + inner;
  alice.bos->SendSnac(codec::snac::kSendMessage, kCookie + codec::IntToWord(2) + codec::PrefixByteLen("bob") +
                                                     codec::MakeTLV(0x0005, block) + codec::MakeTLV(0x0003, ""));
  auto msg = bob.bos->WaitSnac(codec::snac::kIncomingMessage);
  ASSERT_TRUE(msg.has_value());
  const std::string body = msg->Body();
  const ParsedUser sender = ParseUser(body, 10);
  const std::string relayed = *TlvList::Parse(std::string_view(body).substr(sender.end)).Get(0x0005);
  if (GetParam() == RendezvousRelay::ByteForByte) {
    EXPECT_EQ(codec::BinToHex(relayed), codec::BinToHex(block));
  } else {
    const std::string seen = codec::HexToBin("7F 00 00 01");
    // The new address replaces the old one in place, four bytes for four, with the TLV order kept.
    // The appended 0x0004 makes the block eight bytes longer: type, length and address.
    const std::string rewritten = codec::IntToWord(0) + kCookie + kDirectIm + codec::MakeTLV(0x000A, codec::IntToWord(1)) +
                                  codec::MakeTLV(0x0003, seen) + codec::MakeTLV(0x0005, codec::IntToWord(4443)) +
                                  codec::MakeTLV(0x0004, seen);
    EXPECT_EQ(codec::BinToHex(relayed), codec::BinToHex(rewritten));
  }
  // Asked for, the proposal is acknowledged with 04,0C: cookie, channel, name.
  auto ack = alice.bos->WaitSnac(codec::snac::kMessageAck);
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(ack->Body(), kCookie + codec::IntToWord(2) + codec::PrefixByteLen("bob"));
}

// Runs the test once per style, each time with a fixture and server options of its own.
INSTANTIATE_TEST_SUITE_P(Styles, RelayStyleTest,
                         ::testing::Values(RendezvousRelay::ByteForByte, RendezvousRelay::RewriteAddress));

}  // namespace
}  // namespace tolvane::testserver::testing
