// Outgoing pacing by the server's rate classes and the keep-alive frames, on
// the in-memory sockets with the manual clock.  The class tables are the
// ones two releases of a real server sent (tests/fixtures/real-server); the
// expected send times come from the server's moving average, worked out
// here by stepping the clock one millisecond at a time.
#include "net/connections.hpp"
#include "net/pacer.hpp"

#include "codec/snac_ids.hpp"
#include "signon/rate_classes.hpp"
#include "support/connections_rig.hpp"
#include "support/fixtures.hpp"
#include "support/hex.hpp"

#include <tolvane/memory_sockets.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using std::chrono::milliseconds;
namespace snac = codec::snac;

// --- the class tables of the captures ------------------------------------------

struct Table {
  std::vector<net::RateClassLevels> classes;
  std::vector<net::RateClassMember> members;
};

net::RateClassLevels LevelsOf(const signon::RateClass& c) {
  return {c.id, c.window, c.clear, c.alert, c.limit, c.disconnect, c.current, c.max};
}

Table TableIn(const std::string& file, const std::string& connection, const std::string& context) {
  const CapturedFrame f = FindFrameIn(file, connection, context, snac::kRateInfo);
  const signon::RateInformation info = signon::ParseRateInformation(f.snac().substr(10));
  Table t;
  for (const signon::RateClass& c : info.classes) t.classes.push_back(LevelsOf(c));
  for (const auto& m : info.members) t.members.push_back({m.classId, m.command});
  return t;
}

// The newest release: five classes, IMs (04,06) on class 3.
Table NewestTable() { return TableIn("frames-newest.txt", "bos:alice", "md5 sign-on of alice"); }
// The older release: one class for everything.
Table OlderTable() { return TableIn("frames.txt", "bos:alice", "md5 sign-on of alice"); }

const net::RateClassLevels& ClassIn(const Table& t, std::uint16_t id) {
  for (const auto& c : t.classes)
    if (c.id == id) return c;
  ADD_FAILURE() << "no class " << id;
  return t.classes.front();
}

// The 01,0A the newest release sent while carolyn flooded bob: the message
// code and the class record after it.
std::pair<net::RateNotice, net::RateClassLevels> NoticeIn(const std::string& context) {
  const CapturedFrame f = FindFrameIn("frames-newest.txt", "bos:carolyn", context, snac::kRateChange);
  const std::string body = f.snac().substr(10);
  const auto code = static_cast<net::RateNotice>(static_cast<unsigned char>(body[0]) << 8 |
                                                 static_cast<unsigned char>(body[1]));
  return {code, LevelsOf(signon::ParseRateClass(body.substr(2)))};
}

// --- the server's average, worked out independently ------------------------------

// The times (ms from the table's arrival) at which n SNACs of one class sent
// at once may leave: each at the first whole millisecond at which
//   (level * (window - 1) + ms since the last) / window   (at most max)
// is still at or above the threshold.  Found by trying every millisecond.
std::vector<long long> AllowedTimes(const net::RateClassLevels& c, int n, std::uint32_t threshold) {
  std::vector<long long> times;
  long long level = std::min(c.current, c.max);
  long long last = 0;
  long long t = 0;
  for (int i = 0; i < n; ++i) {
    for (int tries = 0; tries < 1'000'000; ++tries, ++t) {
      const long long next = std::min<long long>(c.max, (level * (c.window - 1) + (t - last)) / c.window);
      if (next >= threshold) {
        level = next;
        last = t;
        break;
      }
    }
    times.push_back(t);
  }
  return times;
}

// --- the rig ---------------------------------------------------------------------

// A SNAC of that command whose last byte numbers it.
std::string Snac(codec::SnacId id, int number) {
  std::string s = Hex("00 00 00 00 00 00 00 00 00 00");
  s[0] = static_cast<char>(id.family >> 8);
  s[1] = static_cast<char>(id.family & 0xFF);
  s[2] = static_cast<char>(id.subtype >> 8);
  s[3] = static_cast<char>(id.subtype & 0xFF);
  s.push_back(static_cast<char>(number));
  return s;
}

struct PacingRig : ConnectionsRig {
  void Load(int index, const Table& t) { net->SetRateClasses(index, t.classes, t.members); }
  // The SNAC data of every frame sent on index since the last call, with
  // the frames of other channels as "ch<N>".
  std::vector<std::string> Sent(int index) {
    std::vector<std::string> out;
    for (const std::string& f : mem->TakeSends(index))
      out.push_back(static_cast<unsigned char>(f[1]) == 2 ? f.substr(6) : "ch" + std::to_string(f[1]));
    return out;
  }
  // Steps the clock 1 ms at a time (at most limit ms) until count SNACs
  // have gone out on index; the time each left.
  std::vector<long long> SendTimes(int index, std::size_t count, long long limit) {
    std::vector<long long> times;
    for (std::size_t i = 0, n = Sent(index).size(); i < n; ++i) times.push_back(mem->Now().count());
    for (long long step = 0; step < limit && times.size() < count; ++step) {
      mem->AdvanceClock(milliseconds(1));
      for (std::size_t i = 0, n = Sent(index).size(); i < n; ++i) times.push_back(mem->Now().count());
    }
    return times;
  }
};

// --- the pure parts --------------------------------------------------------------

TEST(RateTables, BothReleasesPutEveryCommandOnAClassWithClassOneTheCatchAll) {
  net::Pacer newest;
  const Table t = NewestTable();
  newest.SetClasses(t.classes, t.members, milliseconds(0));
  EXPECT_EQ(newest.ClassOf(snac::kSendMessage), 3) << "IMs";
  EXPECT_EQ(newest.ClassOf(snac::kOwnInfoRequest), 1);
  EXPECT_EQ(newest.ClassOf({0x0099, 0x0001}), 1) << "a command no pair names";

  net::Pacer older;
  const Table o = OlderTable();
  older.SetClasses(o.classes, o.members, milliseconds(0));
  EXPECT_EQ(older.ClassOf(snac::kSendMessage), 1);
  EXPECT_EQ(older.ClassOf({0x0099, 0x0001}), 1);

  net::Pacer none;
  EXPECT_FALSE(none.ClassOf(snac::kSendMessage).has_value()) << "no table: unpaced";
  EXPECT_EQ(none.WaitFor(snac::kSendMessage, milliseconds(0)), milliseconds(0));
}

TEST(PacingFloor, IsAQuarterOfTheWayFromTheLimitToTheAlertLevelAndSurvivesAZeroGap) {
  struct Case {
    const char* what;
    std::uint32_t window, alert, limit, floor;
  };
  const Case cases[] = {
      {"the newest release's IM class: the quarter", 20, 5000, 4000, 4250},
      {"the same a hundred times faster: one gap of 0 from 43 leaves 40.85", 20, 50, 40, 43},
      {"the older release's class", 80, 2000, 1500, 1625},
      {"a gap too small to divide: one over the limit", 65535, 102, 100, 101},
      {"never over the alert level", 1000, 4002, 4000, 4002},
      {"no gap", 20, 4000, 4000, 4000},
      {"a limit over the alert level", 20, 3000, 4000, 3000},
      {"a window of one: any zero gap is 0, so the alert level", 1, 5000, 4000, 5000},
      {"no limit", 4, 800, 0, 200},
  };
  for (const Case& c : cases) {
    net::RateClassLevels levels;
    levels.window = c.window;
    levels.alert = c.alert;
    levels.limit = c.limit;
    EXPECT_EQ(net::PacingFloor(levels), c.floor) << c.what;
  }
}

TEST(LeastBurstTime, IsTheSumOfTheLeastGapsTheAverageAllows) {
  const net::RateClassLevels im = ClassIn(NewestTable(), 3);  // window 20, alert 5000, limit 4000, max 6000
  ASSERT_EQ(im.window, 20u);
  ASSERT_EQ(im.current, 6000u);
  struct Case {
    std::uint32_t threshold;
    std::size_t n;
    long long expected;
  };
  // By hand: from 6000 three IMs leave at once (5700, 5415, 5144); the
  // fourth needs 5000 * 20 - 19 * 5144 = 2264 ms, every later one 5000 ms.
  // Against the limit (4000): four at once (5700, 5415, 5144, 4886), then
  // the average falls by a twentieth of the distance each time.
  const std::vector<Case> cases = {
      {5000, 1, 0}, {5000, 3, 0}, {5000, 4, 2264}, {5000, 20, 2264 + 16 * 5000},
      {4000, 1, 0}, {4000, 20, AllowedTimes(im, 20, 4000).back()},
      {5000, 200, AllowedTimes(im, 200, 5000).back()},
  };
  for (const Case& c : cases) {
    const auto least = net::LeastBurstTime(im, c.n, c.threshold);
    ASSERT_TRUE(least.has_value());
    EXPECT_EQ(least->count(), c.expected) << c.n << " IMs, threshold " << c.threshold;
  }
  EXPECT_EQ(AllowedTimes(im, 20, 5000).back(), 2264 + 16 * 5000) << "the stepping reference agrees with the hand figures";
  EXPECT_FALSE(net::LeastBurstTime(im, 5, 6001).has_value()) << "above the maximum: never";
}

// --- pacing on the connection ------------------------------------------------------

struct BurstCase {
  const char* name;
  Table (*table)();
  codec::SnacId command;
  std::uint16_t classId;
  int count;
};

TEST(Pacing, ABurstLeavesAtTheTimesTheServersAverageAllows) {
  const std::vector<BurstCase> cases = {
      {"newest release, IMs on class 3", NewestTable, snac::kSendMessage, 3, 20},
      {"newest release, class 1", NewestTable, snac::kOwnInfoRequest, 1, 120},
      {"older release, IMs on its one class", OlderTable, snac::kSendMessage, 1, 100},
  };
  for (const BurstCase& c : cases) {
    SCOPED_TRACE(c.name);
    PacingRig rig;
    rig.Connect(1);
    const Table t = c.table();
    rig.Load(1, t);
    const net::RateClassLevels& cls = ClassIn(t, c.classId);
    for (int i = 0; i < c.count; ++i) rig.net->SendPacket(1, 2, Snac(c.command, i));
    const std::vector<long long> expected = AllowedTimes(cls, c.count, net::PacingFloor(cls));
    ASSERT_LT(expected.front(), expected.back()) << "the burst must be paced at all";
    const auto atOnce = std::count(expected.begin(), expected.end(), 0LL);
    EXPECT_EQ(rig.net->QueuedSnacs(1), static_cast<std::size_t>(c.count - atOnce));
    EXPECT_EQ(rig.SendTimes(1, c.count, expected.back() + 10), expected);
    EXPECT_EQ(rig.net->QueuedSnacs(1), 0u);
    EXPECT_EQ(rig.mem->PendingTimers(), 0u) << "no timer once the queue is empty";
    const auto level = rig.net->PacerOf(1)->LevelOf(c.classId);
    ASSERT_TRUE(level.has_value());
    EXPECT_GE(*level, static_cast<std::int64_t>(net::PacingFloor(cls))) << "never under the floor";
    EXPECT_GT(*level, static_cast<std::int64_t>(cls.limit)) << "so never where the server drops";
  }
}

TEST(Pacing, SequenceNumbersAndOrderAreThoseOfLeavingAcrossClasses) {
  PacingRig rig;
  rig.Connect(1);
  rig.Load(1, NewestTable());
  for (int i = 0; i < 8; ++i) rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, i));
  // Six IMs leave at once (6000 down to 4408; a seventh would take the
  // level to 4187, under the floor of 4250).  The seventh and eighth wait; a
  // class-1 SNAC that its own class would let go at once waits behind them,
  // and frames of other channels do not.
  rig.net->SendPacket(1, 2, Snac(snac::kOwnInfoRequest, 9));
  rig.net->SendPacket(1, 5, "");
  EXPECT_EQ(rig.net->QueuedSnacs(1), 3u);
  const auto first = rig.mem->TakeSends(1);
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[6], Hex("2a 05 00 07 00 00")) << "the keep-alive went at once, with the next number";

  // 4250 * 20 - 19 * 4408 = 1248 ms, then the floor itself, 4250 ms.
  rig.mem->AdvanceClock(milliseconds(1247));
  EXPECT_TRUE(rig.mem->TakeSends(1).empty());
  rig.mem->AdvanceClock(milliseconds(1));
  rig.mem->AdvanceClock(milliseconds(4250));
  const auto later = rig.mem->TakeSends(1);
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later[0].substr(0, 4), Hex("2a 02 00 08"));
  EXPECT_EQ(later[0].substr(6), Snac(snac::kSendMessage, 6));
  EXPECT_EQ(later[1].substr(6), Snac(snac::kSendMessage, 7));
  EXPECT_EQ(later[2].substr(0, 4), Hex("2a 02 00 0a")) << "numbers in the order frames left";
  EXPECT_EQ(later[2].substr(6), Snac(snac::kOwnInfoRequest, 9)) << "with the IM before it, at once";
}

TEST(Pacing, LimitedHoldsTheQueueToTheClearLevelUntilClear) {
  PacingRig rig;
  rig.Connect(1);
  rig.Load(1, NewestTable());
  const auto [limitedCode, limited] = NoticeIn("flood IMs 6-10");
  const auto [clearCode, clear] = NoticeIn("sends nothing for 40 s");
  ASSERT_EQ(limitedCode, net::RateNotice::Limited);
  ASSERT_EQ(clearCode, net::RateNotice::Clear);
  ASSERT_EQ(limited.id, 3);
  ASSERT_EQ(limited.current, 3818u);  // 0x0EEA
  ASSERT_EQ(clear.current, 5128u);    // 0x1408

  rig.mem->AdvanceClock(milliseconds(1000));
  rig.net->UpdateRateClass(1, limitedCode, limited);
  EXPECT_TRUE(rig.net->PacerOf(1)->IsLimited(3));
  rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, 1));
  // From 3818 the floor (4250) would let it go after
  // 4250 * 20 - 19 * 3818 = 12458 ms; the clear level (5100) only after 29458.
  rig.mem->AdvanceClock(milliseconds(12458));
  EXPECT_TRUE(rig.Sent(1).empty()) << "held to the clear level";
  rig.mem->AdvanceClock(milliseconds(16999));
  EXPECT_TRUE(rig.Sent(1).empty());
  rig.mem->AdvanceClock(milliseconds(1));
  EXPECT_THAT(rig.Sent(1), ::testing::ElementsAre(Snac(snac::kSendMessage, 1)));

  rig.net->UpdateRateClass(1, clearCode, clear);
  EXPECT_FALSE(rig.net->PacerOf(1)->IsLimited(3));
  // From 5128 the next IM leaves 4871 after 0 ms: over the floor, so it
  // goes at once (the clear level would have held it 4568 ms).
  rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, 2));
  EXPECT_THAT(rig.Sent(1), ::testing::ElementsAre(Snac(snac::kSendMessage, 2)));
}

TEST(Pacing, TheBoundThrowsAndSendsNothing) {
  PacingRig rig;
  EXPECT_EQ(rig.net->MaxQueuedSnacs(), 1000u);
  rig.Connect(1);
  rig.Load(1, NewestTable());
  rig.net->SetMaxQueuedSnacs(4);
  for (int i = 0; i < 10; ++i) rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, i));  // 6 leave, 4 wait
  EXPECT_EQ(rig.net->QueuedSnacs(1), 4u);
  rig.Sent(1);
  EXPECT_THROW(rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, 10)), std::length_error);
  EXPECT_THROW(rig.net->SendPacket(1, 2, Snac(snac::kOwnInfoRequest, 11)), std::length_error)
      << "any SNAC behind a full queue";
  EXPECT_EQ(rig.net->QueuedSnacs(1), 4u);
  EXPECT_TRUE(rig.Sent(1).empty());
  rig.net->SendPacket(1, 5, "");
  EXPECT_THAT(rig.Sent(1), ::testing::ElementsAre("ch5")) << "other channels are not bounded by it";

  rig.mem->AdvanceClock(milliseconds(1248 + 3 * 4250));
  const auto sent = rig.Sent(1);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent.back(), Snac(snac::kSendMessage, 9)) << "the refused ones never went";
}

TEST(Pacing, EndingAConnectionReportsWhatWaitedAndForgetsTheTable) {
  struct Way {
    const char* name;
    void (*end)(PacingRig&);
    std::vector<std::string> left;  // what the socket got besides
  };
  const std::vector<Way> ways = {
      {"Close", [](PacingRig& r) { r.net->Close(1); }, {}},
      {"Kill", [](PacingRig& r) { r.net->Kill(1); }, {"ch4"}},
      {"the server closes", [](PacingRig& r) { r.mem->RemoteClose(1); }, {}},
      {"connect again", [](PacingRig& r) { r.net->Connect(1, "other", 5190); }, {}},
      {"Reset", [](PacingRig& r) { r.net->Reset(); }, {}},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    PacingRig rig;
    rig.Connect(1);
    rig.Load(1, NewestTable());
    for (int i = 0; i < 9; ++i) rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, i));
    rig.Sent(1);
    w.end(rig);
    EXPECT_EQ(rig.Sent(1), w.left);
    ASSERT_EQ(rig.up.unsent.size(), 1u);
    EXPECT_EQ(rig.up.unsent[0].first, 1);
    EXPECT_THAT(rig.up.unsent[0].second,
                ::testing::ElementsAre(Snac(snac::kSendMessage, 6), Snac(snac::kSendMessage, 7),
                                       Snac(snac::kSendMessage, 8)));
    EXPECT_EQ(rig.net->QueuedSnacs(1), 0u);
    EXPECT_EQ(rig.net->PacerOf(1), nullptr) << "the next connection brings its own table";
    EXPECT_EQ(rig.mem->PendingTimers(), 0u);
    rig.mem->AdvanceClock(milliseconds(60000));
    EXPECT_TRUE(rig.Sent(1).empty());
  }
}

TEST(Pacing, TheDefaultReportOfUnsentSnacsIsDataDropped) {
  struct Plain : RecordingUpstream {
    void OnUnsent(int index, std::vector<std::string>&& snacs) override {
      net::Upstream::OnUnsent(index, std::move(snacs));
    }
  };
  Plain up;
  auto sockets = MakeMemorySocketArray();
  MemorySocketArray* mem = sockets.get();
  net::Connections net(std::move(sockets), up);
  net.Connect(1, "server", 5190);
  mem->CompleteConnect(1);
  const Table t = NewestTable();
  net.SetRateClasses(1, t.classes, t.members);
  for (int i = 0; i < 8; ++i) net.SendPacket(1, 2, Snac(snac::kSendMessage, i));
  net.Close(1);
  EXPECT_THAT(up.dropped, ::testing::ElementsAre(Snac(snac::kSendMessage, 6), Snac(snac::kSendMessage, 7)));
}

TEST(Pacing, WithoutATableOrEnforcementNothingWaits) {
  PacingRig rig;
  rig.Connect(1);
  for (int i = 0; i < 30; ++i) rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, i));
  EXPECT_EQ(rig.Sent(1).size(), 30u) << "no table yet (the sign-on before 01,07)";

  rig.Load(1, NewestTable());
  for (int i = 0; i < 9; ++i) rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, i));
  EXPECT_EQ(rig.net->QueuedSnacs(1), 3u);
  rig.net->SetPacing(false);
  EXPECT_EQ(rig.Sent(1).size(), 9u) << "turning enforcement off sends what waited, in order";
  EXPECT_EQ(rig.mem->PendingTimers(), 0u);
  for (int i = 0; i < 30; ++i) rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, i));
  EXPECT_EQ(rig.Sent(1).size(), 30u);
  EXPECT_EQ(rig.mem->PendingTimers(), 0u) << "no timers while off";
  // 6000, 5700, 5415, 5144, 4886, 4641, 4408, 4187, 3977, 3778: the nine
  // that went paced or flushed count, the thirty sent while off do not.
  EXPECT_EQ(rig.net->PacerOf(1)->LevelOf(3), 3778);

  rig.net->SetPacing(true);
  rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, 99));
  EXPECT_EQ(rig.net->QueuedSnacs(1), 1u) << "back on, the level makes it wait";
}

TEST(Pacing, PeerConnectionsAndRawBytesAreNeverPaced) {
  PacingRig rig;
  rig.up.traffic[3] = net::Traffic::Peer;
  rig.Connect(1);
  rig.Connect(3);
  rig.Load(1, NewestTable());
  for (int i = 0; i < 10; ++i) rig.net->SendPacket(1, 2, Snac(snac::kSendMessage, i));
  for (int i = 0; i < 10; ++i) rig.net->SendRaw(3, "odc2 piece");
  EXPECT_EQ(rig.mem->TakeSends(3).size(), 10u);
  EXPECT_EQ(rig.net->QueuedSnacs(3), 0u);
  rig.net->SendRaw(1, "raw");
  EXPECT_THAT(rig.mem->TakeSends(1), ::testing::Contains("raw"));
}

// --- keep-alive ------------------------------------------------------------------

TEST(KeepAlive, AnIdleServerConnectionSendsAnEmptyChannelFiveFrame) {
  PacingRig rig;
  rig.up.traffic[3] = net::Traffic::Peer;
  rig.Connect(0);
  rig.Connect(1);
  rig.Connect(3);
  rig.net->SetKeepAlive(std::chrono::seconds(60));
  rig.Connect(2);  // connects after: armed when it connects
  rig.mem->AdvanceClock(milliseconds(30000));
  rig.net->SendPacket(1, 2, Snac(snac::kOwnInfoRequest, 1));
  EXPECT_EQ(rig.mem->TakeSends(1).size(), 1u);

  // Idle since they connected: the frame at 60 s exactly.
  rig.mem->AdvanceClock(milliseconds(29999));
  for (int i : {0, 1, 2, 3}) EXPECT_TRUE(rig.mem->TakeSends(i).empty()) << i;
  rig.mem->AdvanceClock(milliseconds(1));
  EXPECT_THAT(rig.mem->TakeSends(0), ::testing::ElementsAre(Hex("2a 05 00 01 00 00")));
  EXPECT_THAT(rig.mem->TakeSends(2), ::testing::ElementsAre(Hex("2a 05 00 01 00 00")));
  EXPECT_TRUE(rig.mem->TakeSends(1).empty()) << "it sent 30 s ago";
  EXPECT_TRUE(rig.mem->TakeSends(3).empty()) << "a peer connection";
  // Index 1 sent at 30 s: never before 90 s, at most a tenth (6 s) later.
  rig.mem->AdvanceClock(milliseconds(29999));
  EXPECT_TRUE(rig.mem->TakeSends(1).empty());
  std::vector<std::string> late;
  long long at = 0;
  for (int step = 0; step < 6001 && late.empty(); ++step) {
    rig.mem->AdvanceClock(milliseconds(1));
    late = rig.mem->TakeSends(1);
    at = rig.mem->Now().count();
  }
  EXPECT_THAT(late, ::testing::ElementsAre(Hex("2a 05 00 02 00 00")));
  EXPECT_GE(at, 90000);
  EXPECT_LE(at, 96000);
  EXPECT_TRUE(rig.mem->TakeSends(0).empty());
  rig.mem->AdvanceClock(milliseconds(120000 - rig.mem->Now().count()));
  EXPECT_THAT(rig.mem->TakeSends(0), ::testing::ElementsAre(Hex("2a 05 00 02 00 00"))) << "every 60 s while idle";
  EXPECT_THAT(rig.mem->TakeSends(2), ::testing::ElementsAre(Hex("2a 05 00 02 00 00")));
  EXPECT_EQ(rig.mem->PendingTimers(), 3u) << "one timer per server connection";

  rig.net->Close(2);
  rig.mem->RemoteClose(0);
  EXPECT_EQ(rig.mem->PendingTimers(), 1u) << "closed connections keep none";
  rig.net->SetKeepAlive(milliseconds(0));
  EXPECT_EQ(rig.mem->PendingTimers(), 0u) << "off";
  rig.mem->AdvanceClock(milliseconds(600000));
  for (int i : {0, 1, 2, 3}) EXPECT_TRUE(rig.mem->TakeSends(i).empty()) << i;
}

TEST(KeepAlive, ABusyConnectionSendsNone) {
  PacingRig rig;
  rig.Connect(1);
  rig.net->SetKeepAlive(std::chrono::seconds(10));
  for (int second = 0; second < 120; ++second) {
    rig.net->SendPacket(1, 2, Snac(snac::kOwnInfoRequest, second));
    rig.mem->AdvanceClock(milliseconds(9000));
  }
  for (const std::string& f : rig.Sent(1)) EXPECT_NE(f, "ch5");
}

}  // namespace
}  // namespace tolvane::testing
