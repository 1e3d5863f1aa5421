// Sign-on against the frames a real OSCAR server sent.
#include "messaging/messaging_packets.hpp"
#include "signon/login_packets.hpp"
#include "signon/setup_packets.hpp"

#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane::signon {
namespace {

using testing::CapturedFrame;
using testing::EngineHarness;
using testing::FindFrame;
using testing::FindFrames;
using testing::Hex;

using Snacs = std::vector<std::string>;

// Expected value for an engine whose settings were left alone. MainSetUpSnacs builds the profile
// packet from it and compares it byte for byte, so a change of the default profile has to be made
// here as well.
const std::string kDefaultProfile = "<center><font face=verdana color=#004080>Tolvane</font></center>";

// Everything the engine sends on the main connection while a real server
// brings it up (no 01,13 among the server's SNACs).
Snacs MainSetUpSnacs(const std::string& screenName) {
  // Order counts: the tests compare the whole vector with what was sent, so a packet that moves,
  // repeats or goes missing fails. The rows up to the 0x0009 rights request answer the rate
  // information, and the ones from the message parameters on answer the location rights.
  return {BuildMainFamilyVersions(),
          BuildRateRequest(),
          BuildRateAcknowledgement(),
          BuildOwnInformationRequest(),
          BuildListRightsRequest(),
          BuildListRequest(),
          BuildRightsRequest(0x0002),
          BuildRightsRequest(0x0003),
          BuildMessageParametersRequest(),
          BuildRightsRequest(0x0009),
          Hex("00 13 00 07 00 00 00 00 00 00"),  // the stored list arrived: activated once
          BuildMessageParameters(),
          messaging::BuildProfile(kDefaultProfile, false),
          BuildOwnNameQuery(screenName),
          BuildMainClientReady()};
}

// Looks for one whole event line, tabs included. The sign-on tests use it because other events may
// stand beside LoggedIn, which an equality check would reject.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Plays the MD5 path in three server frames: the greeting draws the key request, the key draws the
// digest login, and the reply names the main server and carries the cookie. That cookie must come
// back on connection 1 before the set-up starts.
TEST(RealServerSignOn, Md5SignOnOfAFiveCharacterName) {
  EngineHarness h;
  h.engine().MD5Login(true);
  h.engine().Login("alice", "secret1", "127.0.0.1", 15190);
  h.net().CompleteConnect(0);
  const auto auth = FindFrames("auth", "md5 sign-on of alice");
  ASSERT_EQ(auth.size(), 3u);

  h.Deliver(0, auth[0].bytes);  // greeting
  auto frames = h.TakeFrames(0);
  // The greeting is answered by two frames, the engine's own greeting and then the key request, so
  // the request is at index 1.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].data, BuildKeyRequest("alice"));

  h.Deliver(0, auth[1].bytes);  // 17,07 with the key "2fc0ccbf-..."
  frames = h.TakeFrames(0);
  ASSERT_EQ(frames.size(), 1u);
  // The digest depends on the captured key and on the password "secret1". Changing either the
  // capture or the password given to Login makes these sixteen bytes wrong.
  EXPECT_EQ(frames[0].data, BuildLoginRequest("alice", Hex("df 67 2c 26 fc 3d 33 be d6 84 af 28 6a ad 07 b5")));

  h.Deliver(0, auth[2].bytes);  // 17,03: name "alice" has the length word 00 05
  EXPECT_EQ(h.net().ConnectedHost(1), "127.0.0.1");
  // The port comes from the reply: Login was given 15190, the main connection goes to 15191.
  EXPECT_EQ(h.net().ConnectedPort(1), 15191);
  h.net().CompleteConnect(1);
  h.TakeEvents();

  const auto bos = FindFrames("bos:alice", "md5 sign-on of alice");
  ASSERT_FALSE(bos.empty());
  h.Deliver(1, bos[0].bytes);  // greeting
  frames = h.TakeFrames(1);
  ASSERT_EQ(frames.size(), 1u);
  const std::string cookie = auth[2].bytes.substr(48, 256);  // the value of TLV 0x0006
  // Checks the offset before the cookie is used, so a capture with another layout fails here and
  // not in the greeting comparison.
  ASSERT_EQ(cookie.substr(0, 4), Hex("00 3A 6B 2A"));
  EXPECT_EQ(frames[0].data, BuildCookieGreeting(cookie));

  // Starts at 1 because the greeting was delivered above. All remaining frames go in before
  // anything is taken, so the comparison covers the whole set-up in one piece.
  for (std::size_t i = 1; i < bos.size(); ++i) h.Deliver(1, bos[i].bytes);
  EXPECT_EQ(h.TakeSnacs(1), MainSetUpSnacs("alice"));
  EXPECT_TRUE(Contains(h.TakeEvents(), "LoggedIn\talice"));
}

// MD5Login is not called, so the engine takes its default path: the greeting is answered by a
// single frame holding both name and password, and the reply comes on channel 4 without a key
// exchange.
TEST(RealServerSignOn, RoastedSignOnOfBob) {
  EngineHarness h;
  h.engine().Login("bob", "secret2", "127.0.0.1", 15190);
  h.net().CompleteConnect(0);
  const auto auth = FindFrames("auth", "roasted sign-on of bob");
  ASSERT_EQ(auth.size(), 2u);
  h.Deliver(0, auth[0].bytes);
  const auto frames = h.TakeFrames(0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, BuildPlainLoginFrame("bob", "secret2"));
  h.Deliver(0, auth[1].bytes);  // channel 4
  EXPECT_EQ(h.net().ConnectedHost(1), "127.0.0.1");
  EXPECT_EQ(h.net().ConnectedPort(1), 15191);
  h.net().CompleteConnect(1);
  h.TakeEvents();
  const auto bos = FindFrames("bos:bob", "roasted sign-on of bob");
  // The greeting is among these frames, but its cookie answer is not in the expected list:
  // TakeSnacs returns the SNACs alone.
  for (const CapturedFrame& f : bos) h.Deliver(1, f.bytes);
  const Snacs sent = h.TakeSnacs(1);
  EXPECT_EQ(sent, MainSetUpSnacs("bob"));
  EXPECT_TRUE(Contains(h.TakeEvents(), "LoggedIn\tbob"));
}

// The number in the event is the server's own, which differs by path for the same mistake: 1 after
// MD5, 5 after the roasted login.
TEST(RealServerSignOn, WrongPasswordsRaiseLoginErrorWithTheServersCode) {
  struct Case {
    const char* context;
    bool md5;
    const char* event;
  } cases[] = {
      {"md5 sign-on with a wrong password", true, "LoginError\t1"},
      {"roasted sign-on with a wrong password", false, "LoginError\t5"},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.engine().MD5Login(c.md5);
    h.engine().Login("bob", "wrong", "127.0.0.1", 15190);
    h.net().CompleteConnect(0);
    // Drops what connecting raised, so that the equality below proves the refusal raises exactly
    // one event.
    h.TakeEvents();
    for (const CapturedFrame& f : FindFrames("auth", c.context)) h.Deliver(0, f.bytes);
    EXPECT_EQ(h.TakeEvents(), std::vector<std::string>{c.event}) << c.context;
    // No main connection may be started after a refusal, so slot 1 has to be still closed.
    EXPECT_EQ(h.net().At(1)->State(), SocketState::Closed) << c.context;
  }
}

TEST(RealServerSignOn, RedirectsNameHostAndPort) {
  struct Case {
    const char* context;
    int port;
    std::uint16_t family;  // the service asked for: only that is followed
  } cases[] = {
      {"admin service: formatted name", 15196, 0x0007},
      {"directory search service", 15197, 0x000F},
      {"alice: chat navigation service", 15193, 0x000D},
      {"alice: room service requested", 15192, 0x000E},
      {"alice: buddy-art service", 15195, 0x0010},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.Connect(1);
    h.engine().SendPacket(1, 2, BuildServiceRequest(c.family));
    h.TakeFrames(1);
    const CapturedFrame redirect = FindFrame("bos:alice", c.context, codec::snac::kServiceRedirect);
    h.Deliver(1, redirect.bytes);
    ASSERT_NE(h.net().At(2), nullptr) << c.context;
    EXPECT_EQ(h.net().ConnectedHost(2), "127.0.0.1") << c.context;
    EXPECT_EQ(h.net().ConnectedPort(2), c.port) << c.context;
    h.net().CompleteConnect(2);
    // The cookie is sent in answer to the service's greeting, not on connecting, so the greeting
    // has to be delivered first.
    h.DeliverFrame(2, 1, Hex("00 00 00 01"));
    const auto frames = h.TakeFrames(2);
    ASSERT_EQ(frames.size(), 1u);
    // TLV 0x0006 of the redirect, 256 bytes after the 19-byte address TLV.
    EXPECT_EQ(frames[0].data, BuildCookieGreeting(redirect.snac().substr(10 + 19 + 4, 256))) << c.context;
  }
}

TEST(RealServerSignOn, ServiceConnectionAsksForRatesOnServerVersions) {
  EngineHarness h;
  h.Connect(1);
  h.engine().GetAccountInfo(1);
  h.Deliver(1, FindFrame("bos:alice", "admin service: formatted name", codec::snac::kServiceRedirect).bytes);
  h.net().CompleteConnect(2);
  const auto admin = FindFrames("admin", "admin service: formatted name");
  // The loop below indexes three frames, so a shorter capture must stop the test here.
  ASSERT_GE(admin.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) h.Deliver(2, admin[i].bytes);  // greeting, 01,03, 01,18
  EXPECT_EQ(h.TakeSnacs(2), (Snacs{BuildServiceFamilyVersions(), BuildRateRequest()}));
}

TEST(RealServerSignOn, WarningLevel) {
  EngineHarness h;
  h.Connect(1);
  // The event gives whole percent, a tenth of the level word in the frame.
  h.Deliver(1, FindFrame("bos:bob", "alice warns bob", codec::snac::kWarningLevel).bytes);
  EXPECT_EQ(h.TakeEvents(), std::vector<std::string>{"IncomingWarning\t10"});
}

}  // namespace
}  // namespace tolvane::signon
