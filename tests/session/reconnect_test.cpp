// Why a session ended, and the reconnection after an unexpected loss of the
// main connection, on the memory sockets with the manual clock: the events
// and their order, the delays, the credentials used again, what the host
// had set sent again, what waited for the new session, and every way it
// stops.
#include "codec/bytes.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "lists/buddy_list_packets.hpp"
#include "messaging/messaging_packets.hpp"
#include "session/session.hpp"
#include "signon/login_packets.hpp"
#include "signon/setup_packets.hpp"
#include "signon/signon_flow.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"
#include "support/sign_on_again.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;
namespace snac = codec::snac;

// Signed on (LoggedIn raised) with reconnect on or off; everything sent and
// raised on the way is taken.
void SignOn(EngineHarness& h, bool reconnect = true) {
  h.engine().Settings().reconnect = reconnect;
  h.engine().Settings().keepAliveSeconds = 0;  // the timers of the session alone
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  CompleteSignOn(h);
  h.TakeFrames(0);
  h.TakeFrames(1);
  const Lines events = h.TakeEvents();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back(), "LoggedIn\tAlice");
}

struct Reconnecting {
  int attempt = 0;
  long long delay = 0;
  std::string reason;
};

// The Reconnecting events among the lines, in order.
std::vector<Reconnecting> ReconnectingIn(const Lines& lines) {
  std::vector<Reconnecting> out;
  for (const std::string& l : lines) {
    if (l.rfind("Reconnecting\t", 0) != 0) continue;
    const std::size_t a = l.find('\t', 13), b = l.find('\t', a + 1);
    out.push_back({std::stoi(l.substr(13, a - 13)), std::stoll(l.substr(a + 1, b - a - 1)), l.substr(b + 1)});
  }
  return out;
}

std::vector<std::string> Prefixed(const Lines& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

bool IsCommand(const std::string& s, codec::SnacId id) {
  return s.size() >= 4 && codec::WordToInt(s.substr(0, 2)) == id.family && codec::WordToInt(s.substr(2, 2)) == id.subtype;
}

// Whether the authorization connection is connecting (an attempt started).
bool Connecting(EngineHarness& h) { return h.net().At(0) && h.net().At(0)->State() == SocketState::Connecting; }

// --- pure parts ------------------------------------------------------------------

TEST(Backoff, DoublesFromOneSecondToAMinuteWithinTwentyPercent) {
  struct Case {
    int attempt;
    double jitter;
    long long ms;
  };
  const Case cases[] = {
      {1, 0, 1000},   {1, -1, 800},   {1, 1, 1200},  {2, 0, 2000},  {3, 0.5, 4400},
      {6, 0, 32000},  {7, 0, 60000},  {7, -1, 48000}, {7, 1, 60000}, {30, -0.5, 54000},
      {0, 0, 1000},   {1, 7, 1200},
  };
  for (const Case& c : cases)
    EXPECT_EQ(session::BackoffDelay(c.attempt, c.jitter).count(), c.ms) << c.attempt << " " << c.jitter;
}

TEST(SessionEndedReason, KnownCodesHaveATextAndThePageIsAppended) {
  EXPECT_EQ(session::SessionEndedReason(1, ""), "signed on from another location");
  EXPECT_EQ(session::SessionEndedReason(1, "https://x.test/why"), "signed on from another location (https://x.test/why)");
  EXPECT_EQ(session::SessionEndedReason(7, ""), "the server ended the session (code 7)");
  EXPECT_TRUE(session::RefusesTheAccount(5));
  EXPECT_FALSE(session::RefusesTheAccount(0x1D)) << "too many logins: later";
}

// --- why the session ended ----------------------------------------------------------

// The captured end of a session whose login asked (TLV 0x004A), then the
// close: SessionEnded before LoggedOff.  A session ended with code 1 is not
// reconnected (two sessions would push each other off for ever).
TEST(SessionEnded, TheCapturedSignOffComesBeforeLoggedOffAndCodeOneStaysOff) {
  EngineHarness h;
  SignOn(h);
  std::string end;
  for (const CapturedFrame& f : CapturedFramesOf("frames-newest.txt"))
    if (f.connection == "bos:alice" && f.context.find("end of the first alice session") != std::string::npos) end = f.bytes;
  ASSERT_FALSE(end.empty());
  h.Deliver(1, end);
  h.net().RemoteClose(1);
  EXPECT_EQ(h.TakeEvents(),
            (Lines{"SessionEnded\t1\tsigned on from another location (https://github.com/mk6i/retro-aim-server)",
                   "LoggedOff\talice", "ConnectionClosed\t1"}));
  h.net().AdvanceClock(std::chrono::minutes(5));
  EXPECT_TRUE(h.TakeEvents().empty());
  EXPECT_FALSE(Connecting(h));
}

TEST(SessionEnded, OtherEndingsAreNoSessionEndedOrReconnect) {
  struct Case {
    const char* what;
    std::string frame;  // delivered on the main connection before the close
    Lines first;        // the events up to ConnectionClosed
  };
  const Case cases[] = {
      {"another code: reconnected", ServerFrame(4, codec::MakeTLV(0x0009, Hex("00 02"))),
       {"SessionEnded\t2\tthe server ended the session (code 2)", "LoggedOff\talice", "ConnectionClosed\t1"}},
      {"the 4-byte sign-off of a login that did not ask", Hex("2a 04 00 71"), {"LoggedOff\talice", "ConnectionClosed\t1"}},
      {"a channel-4 frame without a code", ServerFrame(4, codec::MakeTLV(0x000B, "https://x.test")),
       {"LoggedOff\talice", "ConnectionClosed\t1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    SignOn(h);
    h.Deliver(1, c.frame);
    h.net().RemoteClose(1);
    Lines events = h.TakeEvents();
    ASSERT_EQ(events.size(), c.first.size() + 1);
    EXPECT_EQ(Lines(events.begin(), events.end() - 1), c.first);
    EXPECT_THAT(events.back(), HasSubstr("Reconnecting\t1\t"));
  }
}

// --- reconnection -----------------------------------------------------------------------

// A loss: LoggedOff and ConnectionClosed as ever, then Reconnecting; after
// the delay the same credentials go to the same authorization server, and
// LoggedIn is followed by Reconnected.
TEST(Reconnect, ALossSignsOnAgainWithTheSameCredentials) {
  EngineHarness h;
  SignOn(h);
  h.net().RemoteClose(1);
  const Lines events = h.TakeEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Lines(events.begin(), events.begin() + 2), (Lines{"LoggedOff\talice", "ConnectionClosed\t1"}));
  const std::vector<Reconnecting> r = ReconnectingIn(events);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].attempt, 1);
  EXPECT_GE(r[0].delay, 800);
  EXPECT_LE(r[0].delay, 1200);
  EXPECT_EQ(r[0].reason, "the server closed the connection");

  h.net().AdvanceClock(milliseconds(r[0].delay - 1));
  EXPECT_FALSE(Connecting(h));
  h.net().AdvanceClock(milliseconds(1));
  ASSERT_TRUE(Connecting(h));
  EXPECT_EQ(h.net().ConnectedHost(0), "auth.test");
  EXPECT_EQ(h.net().ConnectedPort(0), 5190);
  CompleteSignOn(h);
  const std::vector<SentFrame> login = h.TakeFrames(0);
  ASSERT_FALSE(login.empty());
  EXPECT_EQ(login[0].data, signon::BuildPlainLoginFrame("alice", "secret1"));
  EXPECT_EQ(Prefixed(h.TakeEvents(), "Logged").size(), 1u);
  EXPECT_TRUE(h.engine().LoggedIn());
}

TEST(Reconnect, LoggedInIsFollowedByReconnectedWithTheAttempt) {
  EngineHarness h;
  SignOn(h);
  h.net().RemoteClose(1);
  // Two attempts fail (a refused connect, a close before the reply); the
  // third signs on.  Each delay doubles, within 20 %.
  const auto wait = [&](int attempt) {
    const std::vector<Reconnecting> r = ReconnectingIn(h.TakeEvents());
    EXPECT_EQ(r.size(), 1u) << attempt;
    if (r.empty()) return;
    EXPECT_EQ(r[0].attempt, attempt);
    const long long base = 1000LL << (attempt - 1);
    EXPECT_GE(r[0].delay, base * 8 / 10);
    EXPECT_LE(r[0].delay, base * 12 / 10);
    h.net().AdvanceClock(milliseconds(r[0].delay));
    EXPECT_TRUE(Connecting(h)) << attempt;
  };
  wait(1);
  h.net().FailConnect(0, kSocketErrorRefused, "auth.test:5190: connection refused");
  const Lines failed = h.TakeEvents();
  EXPECT_THAT(failed, ElementsAre("LoginError\t1000", "Error\tauth.test:5190: connection refused",
                                  HasSubstr("Reconnecting\t2\t")));
  const std::vector<Reconnecting> second = ReconnectingIn(failed);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_GE(second[0].delay, 1600);
  EXPECT_LE(second[0].delay, 2400);
  h.net().AdvanceClock(milliseconds(second[0].delay));
  ASSERT_TRUE(Connecting(h));
  h.net().CompleteConnect(0);
  h.net().RemoteClose(0);
  wait(3);
  CompleteSignOn(h);
  const Lines done = h.TakeEvents();
  ASSERT_GE(done.size(), 2u);
  EXPECT_EQ(done[done.size() - 2], "LoggedIn\tAlice");
  EXPECT_EQ(done.back(), "Reconnected\t3");
  // The next loss starts again from one second.
  h.net().RemoteClose(1);
  const std::vector<Reconnecting> again = ReconnectingIn(h.TakeEvents());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].attempt, 1);
  EXPECT_LE(again[0].delay, 1200);
}

// The reason each failed attempt gives its successor.
TEST(Reconnect, EachFailureNamesItself) {
  EngineHarness h;
  SignOn(h);
  h.net().RemoteClose(1);
  const auto next = [&] {
    const std::vector<Reconnecting> r = ReconnectingIn(h.TakeEvents());
    EXPECT_EQ(r.size(), 1u);
    if (r.empty()) return std::string();
    h.net().AdvanceClock(milliseconds(r[0].delay));
    EXPECT_TRUE(Connecting(h));
    return r[0].reason;
  };
  EXPECT_EQ(next(), "the server closed the connection");
  h.net().FailConnect(0, kSocketErrorHostNotFound, "auth.test:5190: host not found");
  EXPECT_EQ(next(), "auth.test:5190: host not found");
  // Too many logins from this address: later, not never.
  h.net().CompleteConnect(0);
  h.DeliverFrame(0, 4, codec::MakeTLV(0x0008, Hex("00 1D")));
  EXPECT_EQ(next(), "the server refused the sign-on (error code 29)");
  // An answer that never comes: the deadline (two connect time-outs and 30 s).
  h.net().CompleteConnect(0);
  h.net().AdvanceClock(std::chrono::seconds(59));
  EXPECT_TRUE(ReconnectingIn(h.TakeEvents()).empty());
  h.net().AdvanceClock(std::chrono::seconds(1));
  EXPECT_EQ(next(), "the sign-on did not complete within 60 s");
  // The main connection of the new session closes before LoggedIn.
  h.net().CompleteConnect(0);
  h.DeliverFrame(0, 4, AuthorizationReply("Alice", "bos.test:5191", "MAINCOOKIE"));
  h.net().CompleteConnect(1);
  h.net().RemoteClose(1);
  EXPECT_EQ(next(), "the server closed the connection");
}

// A server that takes every sign-on and drops it at once: never more than
// eight sign-ons in any minute, the host's own counted.
TEST(Reconnect, NeverMoreThanEightSignOnsAMinute) {
  EngineHarness h;
  SignOn(h);
  std::deque<long long> signOns{0};
  for (int round = 0; round < 30; ++round) {
    h.net().RemoteClose(1);
    const std::vector<Reconnecting> r = ReconnectingIn(h.TakeEvents());
    ASSERT_EQ(r.size(), 1u);
    h.net().AdvanceClock(milliseconds(r[0].delay));
    ASSERT_TRUE(Connecting(h));
    signOns.push_back(h.net().Now().count());
    CompleteSignOn(h);
    ASSERT_EQ(h.TakeEvents().back(), "Reconnected\t1");
    h.TakeFrames(0);
    h.TakeFrames(1);
  }
  for (std::size_t i = 8; i < signOns.size(); ++i)
    EXPECT_GE(signOns[i] - signOns[i - 8], 60000) << "sign-ons " << i - 8 << " to " << i;
}

// What the host had set goes out again after Reconnected: profile, away
// message, idle time (with the minutes since), invisibility, the rooms;
// then what the host sent meanwhile, in order.  The privacy mode waits for
// the new session's stored list.
TEST(Reconnect, WhatTheHostSetIsRestoredAndWhatWaitedLeavesAfter) {
  EngineHarness h;
  SignOn(h);
  h.engine().SetProfile("my profile");
  h.engine().SetAway("gone fishing");
  h.engine().SetIdle(10);
  h.engine().SetGhostStatus(true);
  h.engine().SetPrivacy(3);
  h.engine().JoinChat("Lounge", 4);
  h.engine().JoinChat("Den", 5);
  h.engine().JoinChat("Attic", 4);
  h.engine().SetAway("back soon");  // the last one counts
  h.TakeFrames(1);
  h.TakeEvents();

  h.net().AdvanceClock(std::chrono::minutes(3));
  h.net().RemoteClose(1);
  const std::vector<Reconnecting> r = ReconnectingIn(h.TakeEvents());
  ASSERT_EQ(r.size(), 1u);
  // Sent while the connection is down: they wait, counted as queued.
  h.engine().SendICBMMessage("bob", "while away 1.");
  h.engine().SendICBMMessage("bob", "while away 2.");
  EXPECT_EQ(h.engine().QueuedSnacs(1), 2);
  EXPECT_TRUE(Prefixed(h.TakeEvents(), "DataDropped").empty());

  h.net().AdvanceClock(milliseconds(r[0].delay));
  CompleteSignOn(h);
  ASSERT_EQ(h.TakeEvents().back(), "Reconnected\t1");
  std::vector<std::string> after;
  for (const std::string& s : h.TakeSnacs(1)) after.push_back(s);
  // The set-up ends with the client ready; what follows is the restore.
  const auto ready = std::find(after.begin(), after.end(), signon::BuildMainClientReady());
  ASSERT_NE(ready, after.end());
  const std::vector<std::string> restored(ready + 1, after.end());
  ASSERT_EQ(restored.size(), 7u);
  EXPECT_EQ(restored[0], messaging::BuildProfile("my profile", false));
  EXPECT_EQ(restored[1], messaging::BuildAway("back soon"));
  EXPECT_EQ(restored[2], messaging::BuildIdle(13));
  EXPECT_EQ(restored[3], messaging::BuildGhostStatus(true));
  EXPECT_EQ(restored[4], signon::BuildServiceRequest(0x000D)) << "the first room; the next once it is in";
  EXPECT_THAT(restored[5], HasSubstr("while away 1."));
  EXPECT_THAT(restored[6], HasSubstr("while away 2."));
  EXPECT_EQ(h.engine().QueuedSnacs(1), 0);
  // A room that does not come up within 15 s gives way to the next.
  h.net().AdvanceClock(milliseconds(14999));
  EXPECT_TRUE(h.TakeSnacs(1).empty());
  h.net().AdvanceClock(milliseconds(1));
  EXPECT_EQ(h.TakeSnacs(1), std::vector<std::string>{signon::BuildServiceRequest(0x000D)});

  // The new session's stored list: the privacy mode follows it.
  h.DeliverSnac(1, Snac(snac::kStoredList, Hex("00 00 00")));
  std::vector<std::string> list = h.TakeSnacs(1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], lists::BuildListActivation());
  ASSERT_GE(list[1].size(), 16u);
  EXPECT_EQ(list[1], lists::BuildAddPrivacy(3, static_cast<std::uint16_t>(codec::WordToInt(list[1].substr(14, 2)))))
      << "a list without a privacy item gets one, with the mode";
}

// Every way reconnection stops: what waited for the new session is
// reported dropped, and nothing more is tried.
TEST(Reconnect, StopsForGoodOnARefusedPasswordOnLogOffAndWhenOff) {
  struct Case {
    const char* what;
    bool reconnect;
    std::function<void(EngineHarness&)> stop;
  };
  const Case cases[] = {
      {"a wrong password", true,
       [](EngineHarness& e) {
         const std::vector<Reconnecting> r = ReconnectingIn(e.TakeEvents());
         ASSERT_EQ(r.size(), 1u);
         e.net().AdvanceClock(milliseconds(r[0].delay));
         e.net().CompleteConnect(0);
         e.DeliverFrame(0, 4, codec::MakeTLV(0x0008, Hex("00 05")));
       }},
      {"LogOff while the timer runs", true, [](EngineHarness& e) { e.engine().LogOff(); }},
      {"LogOff while signing on", true,
       [](EngineHarness& e) {
         const std::vector<Reconnecting> r = ReconnectingIn(e.TakeEvents());
         ASSERT_EQ(r.size(), 1u);
         e.net().AdvanceClock(milliseconds(r[0].delay));
         e.engine().LogOff();
       }},
      {"reconnect off", false, [](EngineHarness&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    SignOn(h, c.reconnect);
    h.net().RemoteClose(1);
    h.engine().SendICBMMessage("bob", "lost 1.");
    h.engine().SendICBMMessage("bob", "lost 2.");
    c.stop(h);
    std::vector<std::string> dropped;
    for (const std::string& e : Prefixed(h.TakeEvents(), "DataDropped\t1\t"))
      if (e != "DataDropped\t1\t") dropped.push_back(e);  // LogOff's closing frame has nowhere to go either
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_THAT(dropped[0], HasSubstr("lost 1."));
    EXPECT_THAT(dropped[1], HasSubstr("lost 2."));
    EXPECT_EQ(h.engine().QueuedSnacs(1), 0);
    h.net().AdvanceClock(std::chrono::minutes(10));
    EXPECT_TRUE(ReconnectingIn(h.TakeEvents()).empty());
    EXPECT_EQ(h.net().PendingTimers(), 0u);
  }
}

// A dead link: the socket of the main connection fails with an error while
// signed on (TCP keep-alive gave up: ETIMEDOUT), which is a loss like a
// close, with the error as the reason, and the session comes back.
TEST(Reconnect, ADeadLinkIsALossWithItsErrorAsTheReason) {
  EngineHarness h;
  SignOn(h);
  h.net().FailConnected(1, 110, "Connection timed out");
  const Lines events = h.TakeEvents();
  EXPECT_EQ(Prefixed(events, "LoggedOff\t"), Lines{"LoggedOff\talice"});
  const std::vector<Reconnecting> r = ReconnectingIn(events);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_THAT(r[0].reason, HasSubstr("Connection timed out"));
  h.net().AdvanceClock(milliseconds(r[0].delay));
  CompleteSignOn(h);
  EXPECT_EQ(h.TakeEvents().back(), "Reconnected\t1");
}

// IMs waiting for their rate class when the connection went wait for the
// new session instead, ahead of those sent later.
TEST(Reconnect, WhatWaitedForItsClassWaitsForTheNewSession) {
  EngineHarness h;
  SignOn(h);
  for (int i = 0; i < 8; ++i) h.engine().SendICBMMessage("bob", "m" + std::to_string(i) + ".");
  EXPECT_EQ(h.engine().QueuedSnacs(1), 2);  // six left at once
  h.TakeFrames(1);
  h.net().RemoteClose(1);
  h.engine().SendICBMMessage("bob", "m8.");
  EXPECT_EQ(h.engine().QueuedSnacs(1), 3);
  const Lines events = h.TakeEvents();
  EXPECT_TRUE(Prefixed(events, "DataDropped").empty());
  const std::vector<Reconnecting> r = ReconnectingIn(events);
  ASSERT_EQ(r.size(), 1u);
  h.net().AdvanceClock(milliseconds(r[0].delay));
  CompleteSignOn(h);
  std::vector<std::string> ims;
  for (const std::string& s : h.TakeSnacs(1))
    if (IsCommand(s, snac::kSendMessage)) ims.push_back(s);
  // A fresh IM class: the three leave at once, in order.
  ASSERT_EQ(ims.size(), 3u);
  EXPECT_THAT(ims[0], HasSubstr("m6."));
  EXPECT_THAT(ims[1], HasSubstr("m7."));
  EXPECT_THAT(ims[2], HasSubstr("m8."));
}

// A host that signs on itself while a reconnection waits takes over: the
// reconnection stops, and the new session starts with nothing remembered.
TEST(Reconnect, TheHostsOwnLoginTakesOver) {
  EngineHarness h;
  SignOn(h);
  h.engine().SetAway("gone");
  h.TakeFrames(1);
  h.net().RemoteClose(1);
  ASSERT_EQ(ReconnectingIn(h.TakeEvents()).size(), 1u);
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  EXPECT_EQ(h.net().PendingTimers(), 0u);
  CompleteSignOn(h);
  const Lines events = h.TakeEvents();
  EXPECT_EQ(events.back(), "LoggedIn\tAlice") << "no Reconnected";
  const std::vector<std::string> sent = h.TakeSnacs(1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), messaging::BuildAway("gone")), 0);
}

// The password lives in the engine only as long as it is needed: LogOff
// clears it, and no event or diagnostic carries it.
TEST(Reconnect, ThePasswordAppearsInNoEventLine) {
  EngineHarness h;
  SignOn(h);
  h.net().RemoteClose(1);
  Lines all = h.TakeEvents();
  const std::vector<Reconnecting> r = ReconnectingIn(all);
  ASSERT_EQ(r.size(), 1u);
  h.net().AdvanceClock(milliseconds(r[0].delay));
  h.net().FailConnect(0, kSocketErrorRefused, "auth.test:5190: connection refused");
  for (const std::string& e : h.TakeEvents()) all.push_back(e);
  for (const std::string& e : all) EXPECT_EQ(e.find("secret1"), std::string::npos) << e;
}

}  // namespace
}  // namespace tolvane::testing
