// Incoming messages, buddy presence and user information on hand-built
// SNACs laid out the way servers lay them out.
#include "messaging/online_time.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "codec/flap.hpp"
#include "support/engine_harness.hpp"

#include <tolvane/memory_sockets.hpp>
#include <tolvane/tolvane.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace tolvane::messaging {
namespace {

using codec::MakeTLV;
using testing::EngineHarness;
using testing::Hex;
using testing::Snac;

using Lines = std::vector<std::string>;

// A user info block: name, warning level, TLV count, TLVs.
std::string UserBlock(const std::string& name, const std::vector<std::string>& tlvs, int warning = 0) {
  // The name has a one-byte length in front, and the warning level and the TLV count are two-byte
  // words. "bob" with one class TLV takes 4 + 2 + 2 + 6 = 14 bytes. The count is taken from the
  // list, so it matches the TLVs that follow unless a test cuts the string afterwards.
  std::string out = codec::PrefixByteLen(name) + codec::IntToWord(warning) + codec::IntToWord(tlvs.size());
  for (const std::string& t : tlvs) out += t;
  return out;
}

// TLV 0x0001 holds the user class as a two-byte word. Its bits decide the presence type in the
// buddy tests below.
std::string Class(const char* hex) { return MakeTLV(0x0001, Hex(hex)); }
std::string Status(const char* hex) { return MakeTLV(0x0006, Hex(hex)); }

// Builds the value of TLV 2 from two fragments, each with a two-byte id and a two-byte length. The
// first has 3 bytes of data. The second holds four charset bytes and then the text, so its length
// is 4 more than the text's: 6 for "hi". The text therefore starts at byte 15 of the block, or
// byte 19 once MakeTLV has put its 4-byte header in front.
std::string MessageBlock(const std::string& text) {
  return Hex("05 01 00 03 01 01 02 01 01") + codec::IntToWord(4 + text.size()) + Hex("00 00 00 00") + text;
}

// The channel is the two-byte word after the first eight bytes. Rows that need another channel
// spell out these ten bytes themselves.
std::string ChannelOne(const std::string& user, const std::string& rest) {
  return Snac(codec::snac::kIncomingMessage, Hex("11 22 33 44 55 66 00 00 00 01") + user + rest);
}

// Whole seconds since the epoch, rounded down, in the unit that sign-on times use.
std::int64_t Now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Googletest builds a new fixture for each test, so no engine state passes from one test to
// another. Within a test, all deliveries share one engine.
class Presence : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  // Returns the events as tab-separated lines in the order they were raised. Taking them also
  // clears them, which lets table tests compare each row with its own events alone.
  Lines Deliver(const std::string& snac, int index = 1) {
    h.DeliverSnac(index, snac);
    return h.TakeEvents();
  }
  EngineHarness h;
};

// A message that is accepted raises two events in a fixed order: IncomingIM with the text as sent,
// then IncomingMessage with the markup removed, so "<b>x</b>" arrives as "x". The last field reads
// "typing" when TLV 0x0B follows the block, "auto" when TLV 4 is present, and "-" otherwise.
TEST_F(Presence, ChannelOneMessages) {
  struct Case {
    const char* what;
    std::string snac;
    // An empty list means that the SNAC must be dropped without any event. The row cut to 22 bytes
    // does report: 19 of them come before the text, so "hel" is left of "hello".
    Lines events;
  } cases[] = {
      {"plain", ChannelOne(UserBlock("bob", {Class("00 10")}), MakeTLV(2, MessageBlock("hi")) + Hex("00 0B 00 00")),
       {"IncomingIM\tbob\thi", "IncomingMessage\tbob\thi\t0\ttyping"}},
      {"status TLV of four zero bytes in the sender's block",
       ChannelOne(UserBlock("bob", {Class("00 10"), Status("00 00 00 00"), MakeTLV(0x0F, Hex("00 00 00 00"))}),
                  MakeTLV(2, MessageBlock("hi")) + Hex("00 0B 00 00")),
       {"IncomingIM\tbob\thi", "IncomingMessage\tbob\thi\t0\ttyping"}},
      {"sender as the server formats it", ChannelOne(UserBlock("Bob Smith", {}), MakeTLV(2, MessageBlock("<b>x</b>"))),
       {"IncomingIM\tBob Smith\t<b>x</b>", "IncomingMessage\tBob Smith\tx\t0\t-"}},
      {"text with zero bytes and nothing after the block",
       ChannelOne(UserBlock("bob", {}), MakeTLV(2, MessageBlock(Hex("00 00 00 00 41")))),
       {"IncomingIM\tbob\t\\x00\\x00\\x00\\x00A", "IncomingMessage\tbob\t\\x00\\x00\\x00\\x00A\t0\t-"}},
      {"empty text", ChannelOne(UserBlock("bob", {}), MakeTLV(2, MessageBlock(""))),
       {"IncomingIM\tbob\t", "IncomingMessage\tbob\t\t0\t-"}},
      {"a fragment after the message fragment",
       ChannelOne(UserBlock("bob", {}), MakeTLV(2, MessageBlock("hi") + Hex("02 01 00 02 AA BB"))),
       {"IncomingIM\tbob\thi", "IncomingMessage\tbob\thi\t0\t-"}},
      {"automatic reply TLV ahead of the block",
       ChannelOne(UserBlock("bob", {}), MakeTLV(4, "") + MakeTLV(2, MessageBlock("away"))),
       {"IncomingIM\tbob\taway", "IncomingMessage\tbob\taway\t0\tauto"}},
      {"no message block", ChannelOne(UserBlock("bob", {}), MakeTLV(0x0B, "")), {}},
      {"user block cut short", ChannelOne(UserBlock("bob", {Class("00 10")}).substr(0, 8), ""), {}},
      {"message fragment shorter than its charset words",
       ChannelOne(UserBlock("bob", {}), MakeTLV(2, Hex("01 01 00 02 00 00"))), {}},
      {"channel 4", Snac(codec::snac::kIncomingMessage, Hex("11 22 33 44 55 66 00 00 00 04") + UserBlock("bob", {})),
       {}},
      {"channel 2 goes to rendezvous, not IncomingIM",
       Snac(codec::snac::kIncomingMessage,
            Hex("11 22 33 44 55 66 00 00 00 02") + UserBlock("bob", {}) + MakeTLV(5, Hex("00 00"))),
       {}},
      {"too short for a channel", Snac(codec::snac::kIncomingMessage, Hex("11 22 33")), {}},
      {"channel 0x0101 is not channel 1",
       Snac(codec::snac::kIncomingMessage,
            Hex("11 22 33 44 55 66 00 00 01 01") + UserBlock("bob", {}) + MakeTLV(2, MessageBlock("hi"))),
       {}},
      {"sender block of the name alone", ChannelOne(codec::PrefixByteLen("bob"), MakeTLV(2, MessageBlock("hi"))),
       {"IncomingIM\tbob\thi", "IncomingMessage\tbob\thi\t0\t-"}},
      {"message block cut short keeps what is there",
       ChannelOne(UserBlock("bob", {Class("00 10")}), MakeTLV(2, MessageBlock("hello")).substr(0, 22)),
       {"IncomingIM\tbob\thel", "IncomingMessage\tbob\thel\t0\t-"}},
  };
  // All rows run on the same connection, so this also shows that a malformed SNAC does not stop
  // later ones from being reported.
  for (const Case& c : cases) EXPECT_EQ(Deliver(c.snac), c.events) << c.what;
  // Checked once for the whole table: neither accepted nor dropped messages make the engine answer
  // with a SNAC.
  EXPECT_TRUE(h.TakeSnacs(1).empty());
}

// A message's text reaches the host in storage the engine keeps from one
// message to the next.  A message that arrives while the host handles
// another (the host hands the engine more bytes from inside IncomingIM)
// gets a string of its own: the outer text is intact when the inner event
// returns, and texts longer than what is kept, before and after, arrive
// whole.
TEST(IncomingMessageText, ANestedMessageLeavesTheOuterTextIntact) {
  struct Events : TolvaneEvents {
    MemorySocketArray* net = nullptr;
    std::string nested;  // delivered from inside the next IncomingIM
    std::vector<std::string> seen;
    void IncomingIM(const std::string& from, const std::string& text) override {
      // This has to be a copy. A reference would follow any change to the engine's storage, and
      // the comparison below would then always hold.
      const std::string before = text;
      // std::exchange empties nested before Deliver runs. The inner IncomingIM therefore finds
      // nothing left to deliver, and the nesting stops at one level.
      if (!nested.empty()) net->Deliver(1, std::exchange(nested, {}));
      EXPECT_EQ(text, before) << "the text of " << from << " changed under its handler";
      // Recorded after the nested delivery has returned, so the inner message stands ahead of the
      // outer one in seen. Size and first character are enough to tell the texts apart and keep a
      // failure readable.
      seen.push_back(from + ":" + std::to_string(text.size()) + ":" + text.substr(0, 1));
    }
  } events;
  auto owned = MakeMemorySocketArray();
  // The reference is taken before ownership of the array moves into the engine, since owned can't
  // be used after that. The test keeps driving the sockets through it.
  MemorySocketArray& net = *owned;
  Tolvane engine(std::move(owned), &events);
  net.At(1)->Connect("server.test", 5190);
  net.CompleteConnect(1);
  events.net = &net;
  // Frames are numbered in the order they are built, not delivered. Carol's frame gets 1 but
  // arrives while bob's, number 2, is being handled, and both are expected to be reported.
  int sequence = 0;
  const auto frame = [&](const std::string& from, char fill, std::size_t size) {
    return codec::BuildFlap(2, ++sequence, ChannelOne(UserBlock(from, {}), MakeTLV(2, MessageBlock(std::string(size, fill)))));
  };
  // The inner text is shorter than the outer one and uses another letter, so writing it over the
  // outer text would change both size and content.
  events.nested = frame("carol", 'i', 300);
  net.Deliver(1, frame("bob", 'o', 500));
  net.Deliver(1, frame("dave", 'l', 6000));
  // A short text after the 6000-byte one must come out as exactly 20 characters, with nothing left
  // over from the longer text.
  net.Deliver(1, frame("erin", 's', 20));
  EXPECT_THAT(events.seen, ::testing::ElementsAre("carol:300:i", "bob:500:o", "dave:6000:l", "erin:20:s"));
}

// The same inside IncomingMessage, which holds two texts (plain and body).
TEST(IncomingMessageText, AMessageNestedInIncomingMessageLeavesBothTextsIntact) {
  struct Events : TolvaneEvents {
    MemorySocketArray* net = nullptr;
    std::string nested;
    std::vector<std::string> seen;
    void IncomingMessage(const std::string& from, const std::string& text, const std::string& html, int, bool, bool,
                         std::int32_t) override {
      // Joins both texts into one copy, so a change to either of them shows up in the comparison
      // after the nested delivery.
      const std::string before = text + "|" + html;
      if (!nested.empty()) net->Deliver(1, std::exchange(nested, {}));
      EXPECT_EQ(text + "|" + html, before) << "the texts of " << from << " changed under its handler";
      seen.push_back(from + ":" + text + "|" + html);
    }
  } events;
  auto owned = MakeMemorySocketArray();
  MemorySocketArray& net = *owned;
  Tolvane engine(std::move(owned), &events);
  net.At(1)->Connect("server.test", 5190);
  net.CompleteConnect(1);
  events.net = &net;
  int sequence = 0;
  const auto frame = [&](const std::string& from, const std::string& html) {
    return codec::BuildFlap(2, ++sequence, ChannelOne(UserBlock(from, {}), MakeTLV(2, MessageBlock(html))));
  };
  // The markup makes the plain text differ from the body in both nested messages, so a mix-up of
  // the two would be seen. The last message has no markup and must give the same text twice.
  events.nested = frame("carol", "<i>in</i>");
  net.Deliver(1, frame("bob", "<b>out</b>"));
  net.Deliver(1, frame("dave", "after"));
  EXPECT_THAT(events.seen, ::testing::ElementsAre("carol:in|<i>in</i>", "bob:out|<b>out</b>", "dave:after|after"));
}

TEST_F(Presence, BuddyArrivalByUserClassWhereverItStands) {
  struct Case {
    const char* what;
    std::vector<std::string> tlvs;
    // 3 is away, 1 online and 4 the class 0x10 alone; a departure reports 2. Class 0x31 has the
    // bits of both 0x30 and 0x11 and still gives 3, so away takes precedence. A block without a
    // class counts as 1.
    int type;
  } cases[] = {
      {"away 0x30", {Class("00 30")}, 3},
      {"away 0x31", {Class("00 31")}, 3},
      {"online 0x11", {Class("00 11")}, 1},
      {"class 0x10", {Class("00 10")}, 4},
      {"no class", {Status("00 00 00 00")}, 1},
      {"away class after sign-on time and status",
       {MakeTLV(3, Hex("6B 2A AA 12")), Status("00 00 00 00"), Class("00 31")},
       3},
      {"only the low byte counts", {Class("01 30")}, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Deliver(Snac(codec::snac::kBuddyArrived, UserBlock("bob", c.tlvs))),
              (Lines{"BuddyUpdate\tbob\t" + std::to_string(c.type),
                     "BuddyPresence\tbob\t" + std::to_string(c.type) + "\t0\t"}))
        << c.what;
}

// BuddyPresence carries the idle minutes (TLV 0x0004) and the buddy icon's
// hash (TLV 0x001D, the id of type 0001), wherever they stand.
TEST_F(Presence, ArrivalDetailsIdleMinutesAndIconHash) {
  // Each entry is a two-byte type, one more byte, a length byte and that many bytes of hash, 9
  // bytes in all here. The reader has to step over the first entry by its length to reach the one
  // of type 0001.
  const std::string iconIds = Hex("00 00 01 05 68 61 73 68 30") /* type 0000: not the icon */ +
                              Hex("00 01 01 05 68 61 73 68 31");
  const struct Case {
    const char* what;
    std::vector<std::string> tlvs;
    const char* presence;
  } cases[] = {
      {"idle 42, away", {MakeTLV(4, Hex("00 2A")), Class("00 30")}, "BuddyPresence\tbob\t3\t42\t"},
      {"idle 65535", {Class("00 11"), MakeTLV(4, Hex("FF FF"))}, "BuddyPresence\tbob\t1\t65535\t"},
      {"an idle TLV cut short counts as none", {MakeTLV(4, Hex("01"))}, "BuddyPresence\tbob\t1\t0\t"},
      {"the icon's hash after another id", {MakeTLV(0x1D, iconIds), MakeTLV(4, Hex("00 03"))},
       "BuddyPresence\tbob\t1\t3\thash1"},
      {"an id list without the icon", {MakeTLV(0x1D, Hex("00 00 01 05 68 61 73 68 30"))},
       "BuddyPresence\tbob\t1\t0\t"},
  };
  for (const Case& c : cases) {
    const Lines got = Deliver(Snac(codec::snac::kBuddyArrived, UserBlock("bob", c.tlvs)));
    // An assertion that ends the test, because got[1] on the next line must exist.
    ASSERT_EQ(got.size(), 2u) << c.what;
    EXPECT_EQ(got[1], c.presence) << c.what;
  }
}

TEST_F(Presence, EveryUserBlockIsReportedInOrder) {
  // Nothing separates the blocks, so the reader finds the next one only by consuming exactly the
  // counted TLVs of the one before. Dave's 32-byte TLV ahead of his class checks that unneeded
  // TLVs are skipped by length. Carol's warning level of 50 appears in no event.
  const std::string blocks = UserBlock("bob", {Class("00 31")}) + UserBlock("carol", {Class("00 11")}, 50) +
                             UserBlock("dave", {MakeTLV(0x0D, std::string(32, 'g')), Class("00 10")});
  EXPECT_EQ(Deliver(Snac(codec::snac::kBuddyArrived, blocks)),
            (Lines{"BuddyUpdate\tbob\t3", "BuddyPresence\tbob\t3\t0\t", "BuddyUpdate\tcarol\t1",
                   "BuddyPresence\tcarol\t1\t0\t", "BuddyUpdate\tdave\t4", "BuddyPresence\tdave\t4\t0\t"}));
  // The same blocks as a departure give type 2 whatever class they carry, and no BuddyPresence.
  EXPECT_EQ(Deliver(Snac(codec::snac::kBuddyDeparted, blocks)),
            (Lines{"BuddyUpdate\tbob\t2", "BuddyUpdate\tcarol\t2", "BuddyUpdate\tdave\t2"}));
  EXPECT_EQ(Deliver(Snac(codec::snac::kBuddyDeparted, UserBlock("bob", {Class("00 30")}))),
            Lines{"BuddyUpdate\tbob\t2"});
  // A block cut short ends the report; the blocks before it are kept.
  EXPECT_EQ(Deliver(Snac(codec::snac::kBuddyArrived, UserBlock("bob", {Class("00 11")}) + Hex("05 63 61"))),
            (Lines{"BuddyUpdate\tbob\t1", "BuddyPresence\tbob\t1\t0\t"}));
  EXPECT_TRUE(Deliver(Snac(codec::snac::kBuddyArrived)).empty());
}

// Packs the ids end to end into one TLV with no count or separator, so the reader can only split
// the list every 16 bytes. A shorter last id gives a list with a partial tail.
std::string Caps(std::initializer_list<const char*> guidsHex) {
  std::string out;
  for (const char* g : guidsHex) out += Hex(g);
  return MakeTLV(0x0D, out);
}
constexpr const char* kDirectIm = "09 46 13 45 4C 7F 11 D1 82 22 44 45 53 54 00 00";
// Differs from kDirectIm only in the fourth byte, so a match on the leading bytes alone would
// confuse the two.
constexpr const char* kBuddyIcon = "09 46 13 46 4C 7F 11 D1 82 22 44 45 53 54 00 00";
constexpr const char* kChat = "74 8F 24 20 62 87 11 D1 82 22 44 45 53 54 00 00";
// An id the engine has no name for. It is reported as its 32 hex digits in upper case.
constexpr const char* kUnnamed = "09 46 13 4E 4C 7F 11 D1 82 22 44 45 53 54 00 00";

TEST_F(Presence, UserInformation) {
  // TLV types mean different things on the two sides of the user block's end. Inside the block, 1
  // is the class and 3 the sign-on time; after it, 1 and 3 are content types, 2 is the profile and
  // 4 the away text. Reading past the block's TLV count would mix them up.
  const std::string profile = MakeTLV(1, "text/aolrtf; charset=\"us-ascii\"") + MakeTLV(2, "<b>me</b>");
  const std::string away = MakeTLV(3, "text/aolrtf; charset=\"us-ascii\"") + MakeTLV(4, "gone");
  struct Case {
    const char* what;
    std::vector<std::string> user;
    // The bytes right after the user block: a run of TLVs with no count, which ends with the SNAC.
    std::string location;
    // IncomingProfile carries name, profile, away text and online seconds, and comes even when
    // both texts are empty. IncomingCapabilities follows only when a list was found. The seconds
    // are a signed 32-bit value, so FF FF FF FF is held at 2147483647 instead of turning negative.
    Lines events;
  } cases[] = {
      {"two capabilities, nothing after them",
       {Class("00 10"), MakeTLV(0x0F, Hex("00 00 00 3C")), Caps({kDirectIm, kBuddyIcon})},
       "",
       {"IncomingProfile\tbob\t\t\t60", "IncomingCapabilities\tbob\tDirect IM, Buddy Icon"}},
      {"profile and away after the capabilities stay out of the capability text",
       {Caps({kChat, kUnnamed}), Class("00 30"), MakeTLV(0x0F, Hex("00 00 00 01"))},
       profile + away,
       {"IncomingProfile\tbob\t<b>me</b>\tgone\t1",
        "IncomingCapabilities\tbob\tChat, 0946134E4C7F11D18222444553540000"}},
      {"no capabilities: profile only",
       {Class("00 10")},
       profile,
       {"IncomingProfile\tbob\t<b>me</b>\t\t0"}},
      {"capability list not a multiple of 16", {Caps({kDirectIm, "09 46 13 41"})}, "",
       {"IncomingProfile\tbob\t\t\t0", "IncomingCapabilities\tbob\tDirect IM, 09461341"}},
      {"no profile TLV", {MakeTLV(0x0F, Hex("00 00 00 05"))}, away, {"IncomingProfile\tbob\t\tgone\t5"}},
      {"online seconds beyond 32-bit signed", {MakeTLV(0x0F, Hex("FF FF FF FF"))}, "",
       {"IncomingProfile\tbob\t\t\t2147483647"}},
      {"sign-on time in the future", {MakeTLV(3, Hex("FF FF FF F0"))}, "", {"IncomingProfile\tbob\t\t\t0"}},
      // The capabilities a user published with the location information
      // (TLV 0x0005, as SetProfile sends them) come back among the location
      // TLVs when the user block lists none.
      {"capabilities among the location TLVs",
       {Class("00 10")},
       profile + MakeTLV(0x0005, Hex(kDirectIm) + Hex(kChat)),
       {"IncomingProfile\tbob\t<b>me</b>\t\t0", "IncomingCapabilities\tbob\tDirect IM, Chat"}},
      {"capabilities among the location TLVs, after the away message",
       {MakeTLV(0x0F, Hex("00 00 00 07"))},
       away + MakeTLV(0x0005, Hex(kBuddyIcon)),
       {"IncomingProfile\tbob\t\tgone\t7", "IncomingCapabilities\tbob\tBuddy Icon"}},
      {"an empty list in the user block gives way to the location TLV",
       {MakeTLV(0x0D, "")},
       MakeTLV(0x0005, Hex(kDirectIm)),
       {"IncomingProfile\tbob\t\t\t0", "IncomingCapabilities\tbob\tDirect IM"}},
      {"the user block's list wins over the location TLV",
       {Caps({kDirectIm})},
       MakeTLV(0x0005, Hex(kChat)),
       {"IncomingProfile\tbob\t\t\t0", "IncomingCapabilities\tbob\tDirect IM"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Deliver(Snac(codec::snac::kUserInfo, UserBlock("bob", c.user) + c.location)), c.events) << c.what;
  // The name claims 3 bytes and only 2 follow, so not even an empty profile is reported.
  EXPECT_TRUE(Deliver(Snac(codec::snac::kUserInfo, Hex("03 62 6F"))).empty());
}

TEST_F(Presence, OnlineTimeFromTheSignOnTime) {
  // The engine reads the real clock here, so the exact result can't be known. Reading the clock
  // before and after the delivery brackets it: with a sign-on 100 seconds before the first
  // reading, the answer lies between 100 and 100 plus the time that passed.
  const std::int64_t before = Now();
  const std::string signon = codec::NumToDWord(before - 100);
  h.DeliverSnac(1, Snac(codec::snac::kUserInfo, UserBlock("bob", {Class("00 10"), MakeTLV(3, signon)})));
  const std::int64_t after = Now();
  const Lines events = h.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  const std::string prefix = "IncomingProfile\tbob\t\t\t";
  // With a start position of 0, rfind can match only at the front, which makes this a starts-with
  // test. It must hold before the rest of the line is read as a number.
  ASSERT_EQ(events[0].rfind(prefix, 0), 0u);
  const long long reported = std::stoll(events[0].substr(prefix.size()));
  EXPECT_GE(reported, 100);
  EXPECT_LE(reported, 100 + (after - before));
}

// Calls OnlineTime directly on a parsed block, with no engine or SNAC. The caller supplies the
// current time, so the results are exact.
std::int32_t OnlineTimeOf(const std::vector<std::string>& tlvs, std::int64_t now) {
  const std::string bytes = UserBlock("bob", tlvs);
  codec::ByteReader r(bytes);
  return OnlineTime(codec::ReadUserInfo(r), now);
}

TEST(OnlineTime, PrefersOnlineSecondsThenSignOnTime) {
  const std::string online = MakeTLV(0x0F, Hex("00 00 00 0A"));
  const std::string signon = MakeTLV(3, Hex("00 00 03 E8"));  // 1000
  // The sign-on TLV stands first and would give 4000, so the 10 shows that online seconds win by
  // type and not by position.
  EXPECT_EQ(OnlineTimeOf({signon, online}, 5000), 10);
  EXPECT_EQ(OnlineTimeOf({signon}, 5000), 4000);
  // The sign-on lies one second ahead of now; the difference of -1 is reported as 0.
  EXPECT_EQ(OnlineTimeOf({signon}, 999), 0);
  EXPECT_EQ(OnlineTimeOf({Class("00 10")}, 5000), 0);
  EXPECT_EQ(OnlineTimeOf({MakeTLV(3, Hex("00 00"))}, 5000), 0);  // too short to be a time
}

TEST_F(Presence, TheseSnacsDoNothingOnAServiceConnection) {
  h.Connect(2);
  // An ordinary block that gives events on connection 1, so the silence below comes from the
  // connection and not from the data.
  const std::string user = UserBlock("bob", {Class("00 30"), Caps({kChat})});
  for (const std::string& snac :
       {ChannelOne(user, MakeTLV(2, MessageBlock("hi"))), Snac(codec::snac::kBuddyArrived, user),
        Snac(codec::snac::kBuddyDeparted, user), Snac(codec::snac::kUserInfo, user)})
    EXPECT_TRUE(Deliver(snac, 2).empty());
}

}  // namespace
}  // namespace tolvane::messaging
