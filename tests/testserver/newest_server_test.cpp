// The loopback server as the newest real release behaves: its rate classes
// (and the same a hundred times faster), 01,0A records with the level and the
// "dropping" byte, the end of a session when the account signs on elsewhere
// (told why only when the sign-on asked, TLV 0x004A), and the per-address
// login limit.  Compared with what that release sent
// (tests/fixtures/real-server/frames-newest.txt).
#include "steps.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/digest.hpp"
#include "codec/flap.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "support/fixtures.hpp"
#include "support/hex.hpp"
#include "testserver/negotiation.hpp"
#include "testserver/rate_meter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace tolvane::testserver::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tolvane::testing::Hex;
namespace snac = codec::snac;

// Captured frames of the real server; the tests hold the loopback server's answers against them.
constexpr const char* kNewest = "frames-newest.txt";

// The body of a captured frame's SNAC.
std::string CapturedBody(const std::string& connection, const std::string& context, codec::SnacId id) {
  return tolvane::testing::FindFrameIn(kNewest, connection, context, id).snac().substr(codec::kSnacHeaderSize);
}

// The first captured frame of that connection and context, of any kind.
tolvane::testing::CapturedFrame CapturedFrame(const std::string& connection, const std::string& context) {
  for (const auto& f : tolvane::testing::CapturedFramesOf(kNewest))
    if (f.connection == connection && f.context.find(context) != std::string::npos) return f;
  ADD_FAILURE() << "no frame on " << connection << " after \"" << context << "\"";
  return {};
}

// One rate class as it stands on the wire: 2 bytes of id, eight 4-byte numbers and 1 byte of
// state, 2 + 32 + 1 = 35 bytes.
struct ClassRecord {
  std::uint16_t id;
  std::uint32_t window, clear, alert, limit, disconnect, current, max, last;
  std::uint8_t state;
};

ClassRecord ReadRecord(std::string_view bytes) {
  codec::ByteReader r(bytes);
  ClassRecord c{};
  c.id = r.U16();
  // This list is the wire order; swapping two entries would silently exchange two levels.
  for (std::uint32_t* v : {&c.window, &c.clear, &c.alert, &c.limit, &c.disconnect, &c.current, &c.max, &c.last})
    *v = r.U32();
  c.state = r.U8();
  return c;
}

// The class records of a 01,07 body.
std::vector<ClassRecord> Classes(std::string_view body) {
  // Reads the leading count and then that many records; whatever follows them in the body is left
  // unread.
  codec::ByteReader r(body);
  const std::uint16_t count = r.U16();
  std::vector<ClassRecord> out;
  for (std::uint16_t i = 0; i < count; ++i) out.push_back(ReadRecord(r.Bytes(35)));
  return out;
}

ServerOptions Users() {
  ServerOptions options;
  options.accounts = {{"alice", "secret1", ""}, {"bob", "secret2", ""}};
  return options;
}

// Compares the announced classes with the captured ones field by field; current, last and state
// stay out of the comparison.
TEST(NewestServer, AnnouncesTheNewestReleasesClassesAndScalesThem) {
  const std::vector<ClassRecord> real =
      Classes(CapturedBody("bos:alice", "md5 sign-on of alice", snac::kRateInfo));
  const std::vector<ClassRecord> ours = Classes(RateInfoBody());
  // Has to be fatal: the loop indexes real by the size of ours.
  ASSERT_EQ(ours.size(), real.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ours[i].id, real[i].id);
    EXPECT_EQ(ours[i].window, real[i].window);
    EXPECT_EQ(ours[i].clear, real[i].clear);
    EXPECT_EQ(ours[i].alert, real[i].alert);
    EXPECT_EQ(ours[i].limit, real[i].limit);
    EXPECT_EQ(ours[i].disconnect, real[i].disconnect);
    EXPECT_EQ(ours[i].max, real[i].max);
  }
  // Scale 100 shrinks the levels and leaves the window alone: class 3 must show 51, 50, 40, 30, 60
  // and 60 with a window of 20.
  const std::vector<ClassRecord> fast = Classes(RateInfoBody(100));
  ASSERT_EQ(fast.size(), 5u);
  const ClassRecord& im = fast[2];
  EXPECT_EQ(im.id, 3);
  EXPECT_EQ(im.window, 20u) << "the window is a count, not scaled";
  EXPECT_EQ(std::vector<std::uint32_t>({im.clear, im.alert, im.limit, im.disconnect, im.current, im.max}),
            std::vector<std::uint32_t>({51, 50, 40, 30, 60, 60}));
  EXPECT_EQ(RateInfoBody(100).size(), RateInfoBody().size()) << "the same pairs";
}

// One letter per SNAC: "." handled, "-" dropped, "X" connection closed,
// preceded by the 01,0A code sent first, if any.
std::string Trace(RateMeter& m, Clock::time_point& t, std::chrono::microseconds gap, int count, std::uint32_t scale) {
  // t is the caller's clock and keeps its value between calls, so the steps of a run follow on
  // from one another. The gap passes before each SNAC, the first included.
  std::string out;
  for (int i = 0; i < count; ++i) {
    t += gap;
    const RateMeter::Verdict v = m.Count(snac::kSendMessage, t, scale);
    // A notice goes in front of its SNAC's letter: a delivered IM with code 2 adds "2.", a dropped
    // one with code 3 adds "3-".
    if (v.notice) out += std::to_string(*v.notice);
    // disconnect is asked first, because the SNAC that ends the session may be delivered too; it
    // shows as X either way.
    out += v.disconnect ? "X" : v.deliver ? "." : "-";
    if (v.disconnect) break;
  }
  return out;
}

// Puts the same traffic through two meters, one at scale 1 and one at scale 100 with gaps a
// hundredth as long; notices, drops and cuts must fall on the same SNACs.
TEST(NewestServer, AScaledMeterBehavesAsTheRealOneAtAHundredthOfTheTime) {
  struct Step {
    std::chrono::milliseconds gap;  // at full scale
    int count;
  };
  const std::vector<std::vector<Step>> runs = {
      {{6000ms, 40}},
      {{0ms, 40}},
      {{0ms, 9}, {1000ms, 1}, {30000ms, 1}, {6000ms, 3}},
      {{5000ms, 20}, {4500ms, 10}, {3000ms, 10}},
  };
  for (const auto& run : runs) {
    // New meters and clocks for each run keep one run's level out of the next.
    RateMeter real, fast;
    Clock::time_point t1{}, t100{};
    std::string a, b;
    for (const Step& s : run) {
      a += Trace(real, t1, s.gap, s.count, 1);
      // Microseconds keep the division exact: 4500 ms is 4,500,000 us and becomes 45,000 us.
      b += Trace(fast, t100, std::chrono::duration_cast<std::chrono::microseconds>(s.gap) / 100, s.count, 100);
    }
    EXPECT_EQ(b, a);
    // Two empty traces would be equal as well, so at least one SNAC has to have been delivered or
    // dropped.
    EXPECT_NE(a.find_first_of(".-"), std::string::npos);
  }
}

// Twelve back-to-back IMs are enough for both notices, the warning at the fifth and the limit at
// the ninth, and too few for the cut at the fifteenth.
TEST(NewestServer, RateChangesCarryTheLevelAndTheDroppingByte) {
  ServerOptions options = Users();
  options.enforceRates = true;
  ServerThread server(options);
  SignedOn bob = SignOn(server.Address(), server.AuthPort(), "bob", "secret2");
  ASSERT_NE(bob.bos, nullptr);
  for (int i = 0; i < 12; ++i)
    bob.bos->SendSnac(snac::kSendMessage, ChannelOneIcbm(std::string(8, 'c'), "alice", "flood", false));
  std::vector<std::string> notices;
  for (const Frame& f : bob.bos->Drain())
    if (f.IsSnac(snac::kRateChange)) notices.push_back(f.Body());
  ASSERT_EQ(notices.size(), 2u) << "a warning, then limited";

  const std::string realWarning = CapturedBody("bos:carolyn", "flood IMs 1-5", snac::kRateChange);
  const std::string realLimited = CapturedBody("bos:carolyn", "flood IMs 6-10", snac::kRateChange);
  for (const auto& [ours, real] : {std::pair{notices[0], realWarning}, std::pair{notices[1], realLimited}}) {
    // 2 bytes of code and 35 of record make 37, which is why ReadRecord starts at offset 2.
    ASSERT_EQ(ours.size(), real.size()) << "code and the 35-byte record";
    EXPECT_EQ(ours.substr(0, 2), real.substr(0, 2)) << "the code";
    const ClassRecord o = ReadRecord(ours.substr(2));
    const ClassRecord r = ReadRecord(real.substr(2));
    EXPECT_EQ(o.id, r.id);
    EXPECT_EQ(o.state, r.state) << "1 while dropping";
    // The level is held against the thresholds in the same record, not against the captured level,
    // since it depends on how fast the IMs came in.
    EXPECT_LT(o.current, o.alert) << "the level, not the maximum";
    if (r.state == 1) {
      EXPECT_LT(o.current, o.limit);
    }
  }
}

// A bot's burst of IMs: the first eight are delivered (warned at the
// fifth, limited at the ninth), the next six dropped, the fifteenth,
// which takes the average under the disconnect level, is still delivered;
// then the 4-byte sign-off and the close.  Five or more back-to-back IMs
// to a warning, a few more to "limited", and the crossing IM delivered are
// what the newest release did to a flood.
TEST(NewestServer, ABurstOfIMsGetsEightThroughAndTheSessionCut) {
  ServerOptions options = Users();
  options.enforceRates = true;
  ServerThread server(options);
  SignedOn alice = SignOn(server.Address(), server.AuthPort(), "alice", "secret1");
  SignedOn bob = SignOn(server.Address(), server.AuthPort(), "bob", "secret2");
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  std::string burst;
  // SendRaw bypasses the client's sequence counter, so the frames are numbered by hand, 0x2001 to
  // 0x2014.
  for (int i = 1; i <= 20; ++i)
    burst += codec::BuildFlap(2, 0x2000 + i,
                              codec::SnacHeader(snac::kSendMessage, 0, 0) +
                                  ChannelOneIcbm(std::string(8, 'c'), "alice", "im " + std::to_string(i), false));
  ASSERT_TRUE(bob.bos->SendRaw(burst)) << "in one write, as a bot sends a burst";
  ASSERT_TRUE(bob.bos->WaitClosed());
  std::vector<std::uint16_t> codes;
  bool cut = false;
  // WaitClosed has moved the unread frames to Skipped(), in order of arrival; Next() would find
  // nothing now.
  for (const Frame& f : bob.bos->Skipped()) {
    if (f.IsSnac(snac::kRateChange)) codes.push_back(static_cast<std::uint16_t>(codec::WordToInt(f.Body().substr(0, 2))));
    if (f.channel == 4) cut = f.headerOnly;
  }
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{2, 3})) << "warned, limited; no notice before the cut";
  EXPECT_TRUE(cut) << "the 4-byte sign-off";
  std::vector<std::string> got;
  for (const Frame& f : alice.bos->Drain())
    if (f.IsSnac(snac::kIncomingMessage)) {
      const std::string body = f.Body();
      // The search runs from the end, so an earlier "im " in the body is not taken. The next line
      // cuts the text at the first zero byte, or keeps all of it if there is none.
      const std::string text = body.substr(body.rfind("im "));
      got.push_back(text.substr(0, text.find('\0')));
    }
  // im 9 to im 14 are dropped, im 15 crosses the last level and still arrives, and im 16 to im 20
  // come after the cut.
  EXPECT_EQ(got, (std::vector<std::string>{"im 1", "im 2", "im 3", "im 4", "im 5", "im 6", "im 7", "im 8", "im 15"}));
}

TEST(NewestServer, ASecondSignOnEndsTheFirstAndTellsWhyOnlyWhenAsked) {
  ServerThread server(Users());
  // Md5Login sends TLV 0x004A = 01, RoastedLogin none.
  SignedOn asked = SignOnAfter(Md5Login(server.Address(), server.AuthPort(), "alice", "secret1"));
  ASSERT_NE(asked.bos, nullptr);
  SignedOn again = SignOnAfter(Md5Login(server.Address(), server.AuthPort(), "alice", "secret1"));
  ASSERT_NE(again.bos, nullptr);
  ASSERT_TRUE(asked.bos->WaitClosed());
  std::vector<Frame> ends;
  for (const Frame& f : asked.bos->Skipped())
    if (f.channel == 4) ends.push_back(f);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].headerOnly);
  const auto real = CapturedFrame("bos:alice", "end of the first alice session");
  // The TLVs of a channel 4 frame start right at its payload, with no SNAC header to skip.
  const TlvList realTlvs = TlvList::Parse(real.snac());
  const TlvList ourTlvs = TlvList::Parse(ends[0].data);
  EXPECT_EQ(ourTlvs.Types(), realTlvs.Types()) << "TLV 0x0009, then TLV 0x000B";
  EXPECT_EQ(ourTlvs.Get(0x0009), realTlvs.Get(0x0009)) << "one byte: 01, signed on elsewhere";
  EXPECT_EQ(ourTlvs.Get(0x0009), Hex("01"));
  // Only the presence of a web address is tested, not its text; value_or turns a missing TLV into
  // a failed check instead of an exception.
  EXPECT_NE(ourTlvs.Get(0x000B).value_or("").find("http://"), std::string::npos);

  SignedOn plain = SignOn(server.Address(), server.AuthPort(), "bob", "secret2");
  ASSERT_NE(plain.bos, nullptr);
  SignedOn plainAgain = SignOn(server.Address(), server.AuthPort(), "bob", "secret2");
  ASSERT_NE(plainAgain.bos, nullptr);
  ASSERT_TRUE(plain.bos->WaitClosed());
  ends.clear();
  for (const Frame& f : plain.bos->Skipped())
    if (f.channel == 4) ends.push_back(f);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].headerOnly) << "only 2a 04 and a sequence number";
  EXPECT_EQ(CapturedFrame("bos:bob", "end of the first bob session").bytes.size(), 4u) << "as the real one sent";
  // The second sessions must outlive the first ones, and a round trip shows that each still
  // answers.
  EXPECT_TRUE(RoundTrip(*plainAgain.bos));
  EXPECT_TRUE(RoundTrip(*again.bos));
}

// The first frames of a connection to the authorization port up to the
// answer to a key request for alice: the key (17,07), or a refusal (17,03).
std::optional<Frame> AskForKey(const std::string& host, std::uint16_t port) {
  // The client lives only for this call, so each call is a new connection and one more login
  // attempt. The first Next() takes the server's opening frame.
  RawClient c;
  if (!c.Connect(host, port) || !c.Next()) return std::nullopt;
  c.SendFrame(1, Hex("00 00 00 01"));
  c.SendSnac(snac::kKeyRequest, codec::MakeTLV(0x0001, "alice"));
  for (int i = 0; i < 3; ++i) {
    auto f = c.Next();
    if (!f) return std::nullopt;
    if (f->IsSnac(snac::kKeyReply) || f->IsSnac(snac::kLoginReply)) return f;
  }
  return std::nullopt;
}

TEST(NewestServer, TheEleventhLoginOfAMinuteFromOneAddressIsRefused) {
  // Static, so the clock lambda can use it without a capture, and atomic, so the server may read
  // it on another thread while the test changes it.
  static std::atomic<long long> offsetMs{0};
  // A repeated run in the same process would otherwise start with the 61,000 ms the last one left.
  offsetMs = 0;
  ServerOptions options = Users();
  options.loginsPerMinute = 10;
  options.clock = [] { return Clock::now() + std::chrono::milliseconds(offsetMs.load()); };
  ServerThread server(options);
  for (int i = 0; i < 10; ++i) {
    const auto f = AskForKey(server.Address(), server.AuthPort());
    ASSERT_TRUE(f.has_value()) << i;
    EXPECT_TRUE(f->IsSnac(snac::kKeyReply)) << "attempt " << i + 1;
  }
  const std::string realRefusal = CapturedBody("auth", "quick login attempt 11", snac::kLoginReply);
  const auto eleventh = AskForKey(server.Address(), server.AuthPort());
  ASSERT_TRUE(eleventh.has_value());
  // AskForKey returns whichever reply comes first, so a 17,03 here shows that no key preceded it.
  ASSERT_TRUE(eleventh->IsSnac(snac::kLoginReply)) << "no 17,07 first";
  EXPECT_EQ(eleventh->Body(), realRefusal);
  EXPECT_EQ(realRefusal, Hex("00 08 00 02 00 1d"));

  // A roasted sign-on is refused with the same 17,03 on channel 2.
  RawClient roasted;
  ASSERT_TRUE(roasted.Connect(server.Address(), server.AuthPort()));
  ASSERT_TRUE(roasted.Next());
  // No key request here: name and password go out in the opening frame. This is already the
  // twelfth attempt of the minute.
  roasted.SendFrame(1, Hex("00 00 00 01") + codec::MakeTLV(0x0001, "bob") +
                           codec::MakeTLV(0x0002, codec::RoastPassword("secret2")));
  const auto refusal = roasted.Next();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_TRUE(refusal->IsSnac(snac::kLoginReply));
  EXPECT_EQ(refusal->Body(), realRefusal);
  EXPECT_TRUE(roasted.WaitClosed());

  // Moves the server's clock without waiting: after 61 s the twelve earlier attempts are all more
  // than a minute old.
  offsetMs = 61'000;
  const auto later = AskForKey(server.Address(), server.AuthPort());
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(later->IsSnac(snac::kKeyReply)) << "a minute later the address may again";
}

// loginsPerMinute keeps its default here, and fifteen attempts go well past the ten that the test
// above allows.
TEST(NewestServer, WithoutALoginLimitManySignOnsPass) {
  ServerThread server(Users());
  for (int i = 0; i < 15; ++i) {
    const auto f = AskForKey(server.Address(), server.AuthPort());
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->IsSnac(snac::kKeyReply)) << i;
  }
}

}  // namespace
}  // namespace tolvane::testserver::testing
