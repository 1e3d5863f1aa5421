// The text mode on the wire, through the engine on the in-memory sockets:
// what each text the host passes becomes (its charset label and its bytes,
// spelled out), and what each text received becomes for the host, in the
// Utf8 mode (the default) and in the Bytes mode.
#include "chat/chat_packets.hpp"
#include "directim/odc2_packets.hpp"
#include "messaging/messaging_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "rendezvous/capabilities.hpp"
#include "support/engine_harness.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using codec::MakeTLV;
using testing::EngineHarness;
using testing::Hex;
using testing::Snac;
using Lines = std::vector<std::string>;

// Serves both as the connection's index and as the room number: SendChatMessage takes it, and
// incoming chat lines show it as 3.
constexpr int kRoom = 3;

// A harness signed on as far as the commands need: the main connection
// and a chat room's connection up.
class TextMode : public ::testing::Test {
 protected:
  // Runs before each test on a fresh harness, so a switch to the Bytes mode in one test does not
  // reach the next.
  void SetUp() override {
    h.Connect(1);
    h.Connect(kRoom);
  }
  // Changes the setting on the live engine, so a test can switch modes with its connections
  // already up.
  void Bytes() { h.engine().Settings().textEncoding = TextEncoding::Bytes; }
  EngineHarness h;
};

// The tail of a channel-1 message the engine sends: TLV 0x0002 with the
// features fragment and the text fragment (id 01 01, length, charset,
// subset 0000, the text).
std::string MessageTail(const char* charset, const std::string& bytes) {
  // The outer length is 15 more than the text: 9 bytes up to the fragment id, 2 for the fragment's
  // length, 4 for charset and subset. For the 6 bytes of "hi <b>" the TLV length is 21 and the
  // fragment length 10.
  return Hex("00 02") + codec::IntToWord(15 + bytes.size()) + Hex("05 01 00 03 01 01 02 01 01") +
         codec::IntToWord(4 + bytes.size()) + Hex(charset) + Hex("00 00") + bytes;
}

// The size test must come first: with a tail longer than the string the unsigned subtraction would
// wrap, and compare would throw.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct EncodeCase {
  const char* what;
  std::string text;
  const char* charset;  // the word the fragment carries, in hex
  std::string bytes;    // what it carries
};

// Shared by the instant-message test and the chat, away, profile and direct-IM test; the latter
// pairs its charset names with these rows by position. One character decides for the whole text:
// the check mark does not fit Latin-1, so the é before it also takes two bytes, 00 E9. U+1F600
// less 0x10000 is 0xF600, whose upper and lower ten bits give D83D and DE00.
const std::vector<EncodeCase>& EncodeCases() {
  static const std::vector<EncodeCase> cases = {
      {"ASCII", "hi <b>", "00 00", "hi <b>"},
      {"empty", "", "00 00", ""},
      {"Latin-1", "caf\xC3\xA9 \xC2\xA0\xC3\xBF", "00 03", Hex("63 61 66 E9 20 A0 FF")},
      {"BMP beyond Latin-1", "\xC3\xA9\xE2\x9C\x93\xE2\x82\xAC", "00 02", Hex("00 E9 27 13 20 AC")},
      {"astral, as a surrogate pair", "a\xF0\x9F\x98\x80", "00 02", Hex("00 61 D8 3D DE 00")},
      {"a C1 control goes as UCS-2 (ISO-8859-1 0x85 would read as Windows-1252)", "\xC2\x85", "00 02",
       Hex("00 85")},
  };
  return cases;
}

// Three ways of sending share one message block, so each case goes through all of them and must
// give the same charset word and bytes.
TEST_F(TextMode, InstantMessagesGoInTheSmallestCharset) {
  EXPECT_EQ(h.engine().Settings().textEncoding, TextEncoding::Utf8);  // the default
  for (const EncodeCase& c : EncodeCases()) {
    for (const std::function<void()>& send : std::vector<std::function<void()>>{
             [&] { h.engine().SendICBMMessage("bob", c.text); },
             [&] { h.engine().SendIconRequest("bob", c.text); },
             [&] { h.engine().SendAIMExpression("bob", "smile", c.text); }}) {
      send();
      // Taken after each send, so the count below covers that send alone.
      const std::vector<std::string> snacs = h.TakeSnacs(1);
      ASSERT_EQ(snacs.size(), 1u) << c.what;
      // The message block is the first TLV after the recipient (an icon
      // request and an expression put theirs behind it).
      const std::string tail = MessageTail(c.charset, c.bytes);
      // SNAC header 10, cookie 8, channel 2, name length 1, and 3 for "bob": the block starts at
      // byte 24. A recipient with a name of another length would move it.
      const std::size_t block = 10 + 8 + 2 + 1 + 3;
      EXPECT_EQ(snacs[0].substr(block, tail.size()), tail) << c.what;
    }
  }
}

// The same texts as for instant messages, but chat, away and profile name the charset in words,
// while direct IM carries the numeric word in its header.
TEST_F(TextMode, ChatAwayProfileAndDirectImCarryTheirCharsetNames) {
  // A direct-IM peer: our proposal, bob connects and greets.
  h.engine().SendDirectIMRequest("bob", "127.0.0.1");
  // The peer's greeting has to carry the cookie of our own proposal, so it is read right after the
  // request.
  const std::string cookie = h.engine().LastMessageCookie();
  // Removes the proposal itself, so that the away and profile SNACs are the only ones found on the
  // main connection later.
  h.TakeSnacs(1);
  // Worked out before the connection is offered: the listening socket has the highest index so
  // far, and the accepted one gets the next.
  const int peer = h.net().HighestIndex() + 1;
  h.net().OfferConnection(h.net().HighestIndex());
  h.Deliver(peer, directim::BuildOdc2Frame(directim::BuildGreetingFrame(cookie, "bob")));
  ASSERT_EQ(h.TakeEvents(), Lines{"DCEstablished\tbob"});

  // Matched to EncodeCases by position, so a row added or moved there needs the same change here;
  // a missing name would be read past the end of the array.
  const std::string names[] = {"us-ascii", "us-ascii", "iso-8859-1", "unicode-2-0", "unicode-2-0", "unicode-2-0"};
  std::size_t n = 0;
  for (const EncodeCase& c : EncodeCases()) {
    const std::string name = names[n++];
    h.engine().SendChatMessage(kRoom, c.text);
    const std::vector<std::string> chat = h.TakeSnacs(kRoom);
    ASSERT_EQ(chat.size(), 1u) << c.what;
    // The text block has to close the SNAC, with charset name, language and text in that order;
    // what stands before it is not compared.
    EXPECT_TRUE(EndsWith(chat[0], MakeTLV(0x0005, MakeTLV(0x0002, name) + MakeTLV(0x0003, "en") +
                                                      MakeTLV(0x0001, c.bytes))))
        << c.what;

    h.engine().SetAway(c.text);
    h.engine().SetProfile(c.text);
    // Away and profile go out under the same command, 02,04, and differ in their TLVs: 3 and 4 for
    // away, 1 and 2 for the profile, which also carries the capability block.
    const std::string header = Hex("00 02 00 04 00 00 00 00 00 04");
    EXPECT_EQ(h.TakeSnacs(1),
              (std::vector<std::string>{
                  header + MakeTLV(0x0003, "text/aolrtf; charset=\"" + name + "\"") + MakeTLV(0x0004, c.bytes),
                  header + MakeTLV(0x0001, "text/x-aolrtf; charset=\"" + name + "\"") + MakeTLV(0x0002, c.bytes) +
                      MakeTLV(0x0005, rendezvous::OwnCapabilityBlock(false))}))
        << c.what;

    // The direct-IM header: the payload length at 28, the charset word at 32.
    h.engine().SendDCMessage("bob", c.text);
    const std::string frame = h.net().TakeSent(peer);
    // The length counts encoded bytes, not the host's: "a" with the astral character is 5 bytes in
    // UTF-8 but 6 as UCS-2, so the frame has 82. Stopping here also keeps the substr calls below
    // within the frame.
    ASSERT_EQ(frame.size(), 76 + c.bytes.size()) << c.what;
    EXPECT_EQ(frame.substr(28, 10), codec::NumToDWord(c.bytes.size()) + Hex(c.charset) + Hex("00 00 00 00"))
        << c.what;
    EXPECT_EQ(frame.substr(76), c.bytes) << c.what;
  }
}

// The texts are refused by exception before anything reaches a connection. The queues are looked
// at only after all the calls, so a SNAC sent by any of them would still be there.
TEST_F(TextMode, InvalidUtf8IsRefusedAndNothingIsSent) {
  const char* bad[] = {"caf\xE9",                  // Latin-1, not UTF-8
                       "\xC0\xAF",                 // overlong
                       "\xED\xA0\x80",             // a surrogate
                       "\xF4\x90\x80\x80",         // above U+10FFFF
                       "ok \xE2\x9C",              // cut short
                       "\x80"};                    // a lone continuation byte
  for (const char* text : bad) {
    const std::string t = text;
    EXPECT_THROW(h.engine().SendICBMMessage("bob", t), std::invalid_argument) << t;
    EXPECT_THROW(h.engine().SendAIMExpression("bob", "smile", t), std::invalid_argument) << t;
    EXPECT_THROW(h.engine().SendIconRequest("bob", t), std::invalid_argument) << t;
    EXPECT_THROW(h.engine().SetAway(t), std::invalid_argument) << t;
    EXPECT_THROW(h.engine().SetProfile(t), std::invalid_argument) << t;
    EXPECT_THROW(h.engine().SendChatMessage(kRoom, t), std::invalid_argument) << t;
  }
  try {
    // The position counts from zero: "a" is byte 0, "b" is byte 1, and the bad byte is 2.
    h.engine().SendICBMMessage("bob", "ab\xFF");
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "message: invalid UTF-8 at byte 2");
  }
  // An empty queue on both connections shows that the check comes before the send, not halfway
  // through it.
  EXPECT_TRUE(h.TakeSnacs(1).empty());
  EXPECT_TRUE(h.TakeSnacs(kRoom).empty());
  EXPECT_TRUE(h.TakeEvents().empty());  // not even DataDropped
}

// No check and no recoding in this mode: bytes that are invalid UTF-8 pass, and the label stays
// ASCII whatever they are.
TEST_F(TextMode, BytesModeSendsEveryByteAsItIsLabelledAscii) {
  Bytes();
  std::string every;
  // The counter is an int because an 8-bit one could not reach 256. The text begins with a zero
  // byte, so it must travel by length and not as a C string.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  h.engine().SendICBMMessage("bob", every);
  const std::vector<std::string> snacs = h.TakeSnacs(1);
  ASSERT_EQ(snacs.size(), 1u);
  EXPECT_TRUE(EndsWith(snacs[0], MessageTail("00 00", every)));
  // Valid UTF-8 is not recoded either: é stays C3 A9, where the Utf8 mode would send E9 as
  // iso-8859-1.
  h.engine().SendChatMessage(kRoom, "caf\xC3\xA9");
  const std::vector<std::string> chat = h.TakeSnacs(kRoom);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_TRUE(EndsWith(chat[0], MakeTLV(0x0005, MakeTLV(0x0002, "us-ascii") + MakeTLV(0x0003, "en") +
                                                    MakeTLV(0x0001, "caf\xC3\xA9"))));
  // The Utf8 mode throws on this lone byte; here it must reach the away builder unchanged.
  h.engine().SetAway("\xE9");
  EXPECT_EQ(h.TakeSnacs(1), std::vector<std::string>{messaging::BuildAway("\xE9")});
}

// ---- incoming ---------------------------------------------------------------

// A 04,07 channel-1 message from bob whose message block holds the given
// fragments (each: charset word in hex, its bytes), then extra TLVs.
struct Fragment {
  const char* charset;
  std::string bytes;
};
// The features fragment is written once, then the text fragments in the order given, which matters
// because the first one's charset is the one reported. The extra TLVs follow the message TLV at
// the same level, where the flags and the time stamp are read.
std::string IncomingIm(const std::vector<Fragment>& fragments, const std::string& extra = "") {
  std::string block = Hex("05 01 00 03 01 01 02");
  for (const Fragment& f : fragments)
    block += Hex("01 01") + codec::IntToWord(4 + f.bytes.size()) + Hex(f.charset) + Hex("00 00") + f.bytes;
  return Snac(codec::snac::kIncomingMessage, Hex("11 22 33 44 55 66 00 00 00 01") + codec::PrefixByteLen("bob") +
                                                 Hex("00 00 00 00") + MakeTLV(0x0002, block) + extra);
}

// The expected texts are UTF-8 escaped byte by byte, so é shows as \xC3\xA9. Text labelled ASCII
// is read as UTF-8 if it is valid, else as Windows-1252: 93 becomes E2 80 9C. In UCS-2, D83D
// before 0041 has no partner and turns into U+FFFD, the "A" is kept, and a lone DE00 and the odd
// last byte turn into U+FFFD too.
TEST_F(TextMode, IncomingMessagesAreDecodedFragmentByFragment) {
  struct Case {
    const char* what;
    std::string snac;
    // Markup is kept in this one; the plain text in the next field has tags removed, <br> turned
    // into a line feed and entities resolved.
    std::string text;     // IncomingIM's text, as the event line escapes it
    std::string message;  // the rest of IncomingMessage's line: plain text, charset, flags
  } cases[] = {
      {"ASCII", IncomingIm({{"00 00", "hi"}}), "hi", "hi\t0\t-"},
      {"ISO-8859-1, 0x80 read as Windows-1252", IncomingIm({{"00 03", Hex("63 61 66 E9 20 80")}}),
       "caf\\xC3\\xA9 \\xE2\\x82\\xAC", "caf\\xC3\\xA9 \\xE2\\x82\\xAC\t3\t-"},
      {"UCS-2BE with a surrogate pair", IncomingIm({{"00 02", Hex("00 68 00 E9 27 13 D8 3D DE 00")}}),
       "h\\xC3\\xA9\\xE2\\x9C\\x93\\xF0\\x9F\\x98\\x80", "h\\xC3\\xA9\\xE2\\x9C\\x93\\xF0\\x9F\\x98\\x80\t2\t-"},
      {"UCS-2BE: an unpaired high surrogate, a lone low one, an odd last byte",
       IncomingIm({{"00 02", Hex("D8 3D 00 41 DE 00 00 42 00")}}), "\\xEF\\xBF\\xBDA\\xEF\\xBF\\xBDB\\xEF\\xBF\\xBD",
       "\\xEF\\xBF\\xBDA\\xEF\\xBF\\xBDB\\xEF\\xBF\\xBD\t2\t-"},
      {"labelled ASCII, UTF-8 inside", IncomingIm({{"00 00", "caf\xC3\xA9"}}), "caf\\xC3\\xA9",
       "caf\\xC3\\xA9\t0\t-"},
      {"labelled ASCII, Windows-1252 inside", IncomingIm({{"00 00", Hex("63 61 66 E9 20 93 78 94")}}),
       "caf\\xC3\\xA9 \\xE2\\x80\\x9Cx\\xE2\\x80\\x9D", "caf\\xC3\\xA9 \\xE2\\x80\\x9Cx\\xE2\\x80\\x9D\t0\t-"},
      {"an unknown charset reads as ASCII, and is reported", IncomingIm({{"00 07", "caf\xC3\xA9"}}),
       "caf\\xC3\\xA9", "caf\\xC3\\xA9\t7\t-"},
      {"several fragments, each by its own charset, the first one's charset reported",
       IncomingIm({{"00 00", "Hi "}, {"00 02", Hex("00 E9 00 20")}, {"00 03", Hex("E9")}}),
       "Hi \\xC3\\xA9 \\xC3\\xA9", "Hi \\xC3\\xA9 \\xC3\\xA9\t0\t-"},
      {"HTML read as plain text",
       IncomingIm({{"00 00", "<HTML><b>a &amp; b</b><br>c&lt;&#233;&gt;</HTML>"}}),
       "<HTML><b>a &amp; b</b><br>c&lt;&#233;&gt;</HTML>", "a & b\\x0Ac<\\xC3\\xA9>\t0\t-"},
      {"flags: automatic reply, typing wanted, the server's time",
       IncomingIm({{"00 00", "brb"}}, MakeTLV(0x0004, "") + MakeTLV(0x000B, "") + MakeTLV(0x0016, Hex("65 53 F1 00"))),
       "brb", "brb\t0\tauto,typing,time=1700000000"},
      {"a time stamp cut short is none", IncomingIm({{"00 00", "x"}}, MakeTLV(0x0016, Hex("65 53"))), "x",
       "x\t0\t-"},
  };
  // All cases share one harness, and taking the events empties the list, so a line left over from
  // one case would show up in the next.
  for (const Case& c : cases) {
    h.DeliverSnac(1, c.snac);
    EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingIM\tbob\t" + c.text, "IncomingMessage\tbob\t" + c.message}))
        << c.what;
  }
}

// The second fragment, "more", is not delivered in this mode. The charset number is still
// reported, 2 and then 3, so the host can decode the bytes itself.
TEST_F(TextMode, BytesModeGivesTheFirstFragmentAsItIs) {
  Bytes();
  h.DeliverSnac(1, IncomingIm({{"00 02", Hex("00 68 00 E9")}, {"00 00", "more"}}));
  EXPECT_EQ(h.TakeEvents(),
            (Lines{"IncomingIM\tbob\t\\x00h\\x00\\xE9", "IncomingMessage\tbob\t\\x00h\\x00\\xE9\t2\t-"}));
  h.DeliverSnac(1, IncomingIm({{"00 03", Hex("E9")}}));
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingIM\tbob\t\\xE9", "IncomingMessage\tbob\t\\xE9\t3\t-"}));
}

TEST_F(TextMode, ChatMessagesAreDecodedByTheirCharsetName) {
  // An empty charset leaves TLV 0x0002 out altogether, which is how the case without a charset is
  // made.
  auto message = [](const std::string& charset, const std::string& text) {
    // The text stands before its charset here, the reverse of what the engine sends, so decoding
    // must not depend on the order of the two.
    std::string info = MakeTLV(0x0001, text);
    if (!charset.empty()) info += MakeTLV(0x0002, charset);
    return Snac(codec::snac::kIncomingChatMessage, Hex("11 22 33 44 55 66 77 88 00 03") +
                                                      MakeTLV(0x0003, codec::PrefixByteLen("bob")) +
                                                      MakeTLV(0x0005, info));
  };
  struct Case {
    std::string charset;
    std::string bytes;
    std::string utf8;   // in the Utf8 mode, escaped
    // Printable bytes stay bare in the escaped line: D8 3D shows as \xD8= because 3D is the equals
    // sign.
    std::string bytes2;  // in the Bytes mode, escaped
  } cases[] = {
      {"us-ascii", "hi", "hi", "hi"},
      {"iso-8859-1", Hex("63 61 66 E9"), "caf\\xC3\\xA9", "caf\\xE9"},
      {"unicode-2-0", Hex("00 E9 D8 3D DE 00"), "\\xC3\\xA9\\xF0\\x9F\\x98\\x80", "\\x00\\xE9\\xD8=\\xDE\\x00"},
      {"UTF-8", "caf\xC3\xA9", "caf\\xC3\\xA9", "caf\\xC3\\xA9"},
      {"us-ascii", Hex("63 61 66 E9"), "caf\\xC3\\xA9", "caf\\xE9"},  // mislabelled: Windows-1252
      {"", Hex("E9"), "\\xC3\\xA9", "\\xE9"},                          // no charset TLV: ASCII
      {"x-klingon", Hex("E9"), "\\xC3\\xA9", "\\xE9"},                 // unknown: ASCII
  };
  for (const Case& c : cases) {
    // The previous case left the engine in the Bytes mode, so it has to be set back before the
    // first delivery.
    h.engine().Settings().textEncoding = TextEncoding::Utf8;
    h.DeliverSnac(kRoom, message(c.charset, c.bytes));
    EXPECT_EQ(h.TakeEvents(), Lines{"IncomingChatMessage\t3\tbob\t" + c.utf8}) << c.charset;
    Bytes();
    h.DeliverSnac(kRoom, message(c.charset, c.bytes));
    EXPECT_EQ(h.TakeEvents(), Lines{"IncomingChatMessage\t3\tbob\t" + c.bytes2}) << c.charset;
  }
}

// Profile and away message each have a type text of their own, and the two are decoded
// independently: one reply may mix UCS-2 and ISO-8859-1.
TEST_F(TextMode, ProfilesAndAwayMessagesAreDecodedByTheirTypeTexts) {
  auto info = [](const std::string& profileType, const std::string& profile, const std::string& awayType,
                 const std::string& away) {
    // Types travel in TLVs 1 and 3, the texts they describe in 2 and 4.
    return Snac(codec::snac::kUserInfo, codec::PrefixByteLen("bob") + Hex("00 00 00 00") +
                                            MakeTLV(0x0001, profileType) + MakeTLV(0x0002, profile) +
                                            MakeTLV(0x0003, awayType) + MakeTLV(0x0004, away));
  };
  // The charset is accepted with quotes and without. 27 13 is U+2713, which is E2 9C 93 in UTF-8.
  h.DeliverSnac(1, info("text/x-aolrtf; charset=\"unicode-2-0\"", Hex("27 13"), "text/aolrtf; charset=iso-8859-1",
                        Hex("E9 74 E9")));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingProfile\tbob\t\\xE2\\x9C\\x93\t\\xC3\\xA9t\\xC3\\xA9\t0"});
  // No charset parameter, or one in other letter case and quotes.
  h.DeliverSnac(1, info("text/x-aolrtf", "caf\xC3\xA9", "text/aolrtf; CHARSET='UNICODE-2-0'", Hex("00 41")));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingProfile\tbob\tcaf\\xC3\\xA9\tA\t0"});
  Bytes();
  // The type text is now ignored: 27 is printed as an apostrophe and 13 is escaped, not joined
  // into one character.
  h.DeliverSnac(1, info("text/x-aolrtf; charset=\"unicode-2-0\"", Hex("27 13"), "text/aolrtf", Hex("E9")));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingProfile\tbob\t'\\x13\t\\xE9\t0"});
}

TEST_F(TextMode, DirectImMessagesAreDecodedByTheirHeader) {
  h.engine().SendDirectIMRequest("bob", "127.0.0.1");
  const std::string cookie = h.engine().LastMessageCookie();
  const int peer = h.net().HighestIndex() + 1;
  h.net().OfferConnection(h.net().HighestIndex());
  h.Deliver(peer, directim::BuildOdc2Frame(directim::BuildGreetingFrame(cookie, "bob")));
  // Drops the line announcing the connection, so that only message lines are compared below.
  h.TakeEvents();
  auto frame = [&](std::uint16_t encoding, const std::string& payload) {
    return directim::BuildOdc2Frame(directim::BuildMessageFrame(cookie, "bob", payload, encoding));
  };
  // Three frames arrive in one read and must be split by their own lengths, giving two lines
  // apiece in order. The first is decoded before its markup is removed: 00 3C 00 62 00 3E is <b>,
  // which stays in IncomingDCMessage and is gone from IncomingMessage.
  h.Deliver(peer, frame(0x0002, Hex("00 3C 00 62 00 3E 27 13")) + frame(0x0003, Hex("E9")) +
                      frame(0x0000, "caf\xC3\xA9"));
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingDCMessage\tbob\t<b>\\xE2\\x9C\\x93",
                                   "IncomingMessage\tbob\t\\xE2\\x9C\\x93\t2\t-",
                                   "IncomingDCMessage\tbob\t\\xC3\\xA9", "IncomingMessage\tbob\t\\xC3\\xA9\t3\t-",
                                   "IncomingDCMessage\tbob\tcaf\\xC3\\xA9",
                                   "IncomingMessage\tbob\tcaf\\xC3\\xA9\t0\t-"}));
  // An embedded file's bytes stay as they are, whatever the header says.
  h.Deliver(peer, frame(0x0002, directim::BuildEmbeddedFileText("f.bin", Hex("E9 00"))));
  // Read as UCS-2 these two bytes would be the single character U+E900. A file also gives just its
  // own line, with no IncomingMessage after it.
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingDCFile\tbob\tf.bin\t\\xE9\\x00"});
  Bytes();
  // Sent over the connection set up earlier, so the mode is looked up for each message and not
  // fixed when the peer connects.
  h.Deliver(peer, frame(0x0002, Hex("27 13")));
  EXPECT_EQ(h.TakeEvents(), (Lines{"IncomingDCMessage\tbob\t'\\x13", "IncomingMessage\tbob\t'\\x13\t2\t-"}));
}

}  // namespace
}  // namespace tolvane
