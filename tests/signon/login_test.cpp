// Login on the authorization connection: greeting, key, reply, hand-off.
#include "signon/login_packets.hpp"
#include "signon/setup_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/tlv.hpp"
#include "signon/signon_flow.hpp"
#include "support/engine_harness.hpp"

#include <gtest/gtest.h>

namespace tolvane::signon {
namespace {

using codec::MakeTLV;
using testing::EngineHarness;
using testing::Hex;
using testing::ServerFrame;
using testing::Snac;

using Lines = std::vector<std::string>;

// Each test gets its own harness, where index 0 is the authorization socket and index 1 the main
// connection. Start and Greet are separate steps so that a test can deliver a reply to a
// connection that was never greeted.
class LoginTest : public ::testing::Test {
 protected:
  // The login form is chosen before Login is called. The events of connecting are dropped, so what
  // a test takes later comes from its own frames alone.
  void Start(bool md5, const std::string& password = "secret1") {
    h.engine().MD5Login(md5);
    h.engine().Login("Al Ice", password, "auth.test", 5191);
    h.net().CompleteConnect(0);
    h.TakeEvents();
  }
  void Greet() { h.DeliverFrame(0, 1, Hex("00 00 00 01")); }
  EngineHarness h;
};

TEST_F(LoginTest, LoginConnectsTheAuthorizationSocketOnly) {
  h.engine().Login("Al Ice", "secret1", "auth.test", 5191);
  EXPECT_EQ(h.net().ConnectedHost(0), "auth.test");
  EXPECT_EQ(h.net().ConnectedPort(0), 5191);
  EXPECT_EQ(h.net().At(0)->State(), SocketState::Connecting);
  EXPECT_EQ(h.net().At(1)->State(), SocketState::Closed);
  // Nothing is sent before the server's greeting; the socket is still connecting here.
  EXPECT_TRUE(h.TakeFrames(0).empty());
  // 65536 is one past the largest port, and the call throws instead of wrapping it to 0.
  EXPECT_THROW(h.engine().Login("a", "b", "c", 65536), std::out_of_range);
}

TEST_F(LoginTest, RoastedGreetingIsAnsweredByOneChannelOneFrame) {
  Start(false);
  Greet();
  const auto frames = h.TakeFrames(0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].channel, 1);
  EXPECT_EQ(frames[0].sequence, 1);
  // The literal prefix pins the version and the type of the name field by hand; the comparison
  // below relies on the same builder that other tests check byte by byte.
  EXPECT_EQ(frames[0].data.substr(0, 6), Hex("00 00 00 01 00 01"));
  EXPECT_EQ(frames[0].data, BuildPlainLoginFrame("Al Ice", "secret1"));
}

TEST_F(LoginTest, TheRoastingTableIsASettingWithTheServicesValue) {
  EXPECT_EQ(h.engine().Settings().roastingTable, codec::DefaultRoastingTable());
  EXPECT_EQ(codec::RoastPassword("a", h.engine().Settings().roastingTable), Hex("92"));
  // The table is replaced before the login starts. With two bytes it has to repeat over the seven
  // of the password: the last one, 31, meets 01 again and becomes 30.
  h.engine().Settings().roastingTable = Hex("01 02");
  Start(false);
  Greet();
  const auto frames = h.TakeFrames(0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, BuildPlainLoginFrame("Al Ice", "secret1", Hex("01 02")));
  EXPECT_NE(frames[0].data.find(codec::MakeTLV(0x0002, Hex("72 67 62 70 64 76 30"))), std::string::npos)
      << "secret1 XOR 01 02 01 02 ...";
}

// The order matters: the version goes on channel 1 first, then the key request on channel 2.
// Nothing made from the password leaves yet, because the digest needs the server's key.
TEST_F(LoginTest, Md5GreetingIsAnsweredByVersionAndKeyRequest) {
  Start(true);
  Greet();
  const auto frames = h.TakeFrames(0);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].channel, 1);
  EXPECT_EQ(frames[0].data, Hex("00 00 00 01"));
  EXPECT_EQ(frames[1].channel, 2);
  EXPECT_EQ(frames[1].data, BuildKeyRequest("Al Ice"));
}

TEST_F(LoginTest, KeyReplyIsAnsweredWithTheDigestOfKeyAndPassword) {
  // MD5("KEY1" + MD5("secret1") + "AOL Instant Messenger (SM)"), computed apart.
  const std::string digest = Hex("51 7f 56 a3 73 a8 0b 26 a5 76 86 01 a3 25 eb 78");
  // Both rows must end in the same digest: the second password is already the Base64 text of the
  // MD5 of the first, and the hashed flag keeps it from being hashed again.
  struct Case {
    bool hashed;
    const char* password;
  } cases[] = {{false, "secret1"}, {true, "5S1WiSsJeuK1XHfI89z7IH=="}};
  for (const Case& c : cases) {
    EngineHarness fresh;
    fresh.engine().MD5Login(true);
    fresh.engine().HashedPass(c.hashed);
    fresh.engine().Login("Al Ice", c.password, "auth.test", 5191);
    fresh.net().CompleteConnect(0);
    fresh.DeliverFrame(0, 1, Hex("00 00 00 01"));
    // Takes away the version and the key request, so that the answer to the key is the only frame
    // left to count.
    fresh.TakeFrames(0);
    // The key runs to the end of the SNAC; its length word is not trusted.
    fresh.DeliverSnac(0, Snac(codec::snac::kKeyReply, Hex("00 02") + "KEY1"));
    // The length word says 2 but four bytes follow it. A reader that obeyed it would digest KE
    // instead of KEY1 and fail the comparison below.
    const auto frames = fresh.TakeFrames(0);
    ASSERT_EQ(frames.size(), 1u) << c.password;
    EXPECT_EQ(frames[0].channel, 2);
    EXPECT_EQ(frames[0].data, BuildLoginRequest("Al Ice", digest)) << c.password;
  }
}

// A key, an acceptance and a refusal are each delivered as SNACs to a roasted login. None may
// cause a frame, an event or a connect on the main socket; in this mode the reply is expected on
// channel 4.
TEST_F(LoginTest, SnacRepliesAreIgnoredWithoutMd5Login) {
  Start(false);
  h.DeliverSnac(0, Snac(codec::snac::kKeyReply, Hex("00 04") + "KEY1"));
  h.DeliverSnac(0,
                Snac(codec::snac::kLoginReply, MakeTLV(1, "Al Ice") + MakeTLV(5, "10.0.0.1:5190") + MakeTLV(6, "C")));
  h.DeliverSnac(0, Snac(codec::snac::kLoginReply, MakeTLV(8, Hex("00 05"))));
  EXPECT_TRUE(h.TakeFrames(0).empty());
  EXPECT_TRUE(h.TakeEvents().empty());
  EXPECT_EQ(h.net().At(1)->State(), SocketState::Closed);
}

// One server reply and its outcome. An empty host selects the refusal checks, which compare error
// and leave port unread; otherwise host and port are compared and error is unread.
struct ReplyCase {
  const char* what;
  bool md5;
  int channel;        // 4: the FLAP data is the TLVs; 2: a 17,03 SNAC
  std::string tlvs;
  std::string host;   // empty: refused
  int port;
  int error;
};

TEST_F(LoginTest, AuthorizationReplies) {
  const std::string cookie = Hex("00 3A 6B 2A AA 4A 00 05");
  // In the row for the 5-character name, the first field begins 00 01 00 05 61 6C. A search for
  // the bytes 00 05 would stop at the length word and read 61 6C as the address length, so the
  // fields have to be walked one after another.
  const ReplyCase cases[] = {
      {"accepted", false, 4, MakeTLV(1, "Al Ice") + MakeTLV(5, "10.0.0.1:5190") + MakeTLV(6, cookie), "10.0.0.1",
       5190, 0},
      {"port other than 5190", false, 4, MakeTLV(1, "Al Ice") + MakeTLV(5, "10.0.0.1:15191") + MakeTLV(6, cookie),
       "10.0.0.1", 15191, 0},
      {"channel 4 accepted with MD5 too", true, 4, MakeTLV(1, "Al Ice") + MakeTLV(5, "10.0.0.1:5190"), "10.0.0.1",
       5190, 0},
      {"5-character name whose length word reads as type 0x0005", true, 2,
       MakeTLV(1, "alice") + MakeTLV(5, "127.0.0.1:15191") + MakeTLV(6, cookie), "127.0.0.1", 15191, 0},
      {"IPv6 in brackets", false, 4, MakeTLV(1, "Al Ice") + MakeTLV(5, "[::1]:6000") + MakeTLV(6, cookie), "::1", 6000,
       0},
      {"TLVs in another order", false, 4, MakeTLV(6, cookie) + MakeTLV(5, "h.test:1") + MakeTLV(1, "Al Ice"),
       "h.test", 1, 0},
      {"address without colon", false, 4, MakeTLV(1, "Al Ice") + MakeTLV(5, "10.0.0.1"), "", 0, 0},
      {"code 5, no address", false, 4, MakeTLV(1, "Al Ice") + MakeTLV(8, Hex("00 05")), "", 0, 5},
      {"code 0x8001", false, 4, MakeTLV(1, "Al Ice") + MakeTLV(8, Hex("80 01")), "", 0, 0x8001},
      {"code 0xFFFF over 17,03", true, 2, MakeTLV(8, Hex("FF FF")), "", 0, 0xFFFF},
      {"17,03 with code 1", true, 2, MakeTLV(1, "Al Ice") + MakeTLV(8, Hex("00 01")), "", 0, 1},
  };
  for (const ReplyCase& c : cases) {
    EngineHarness e;
    e.engine().MD5Login(c.md5);
    e.engine().Login("Al Ice", "secret1", "auth.test", 5191);
    e.net().CompleteConnect(0);
    e.TakeEvents();
    // Closes are compared as a difference, so any made while the login was being set up do not
    // count.
    const int closesBefore = e.net().CloseCount(0);
    e.DeliverFrame(0, c.channel, c.channel == 2 ? Snac(codec::snac::kLoginReply, c.tlvs) : c.tlvs);
    // A refusal raises LoginError and leaves the authorization socket connected. The code comes
    // from field 8; an address without a port has no such field and is refused with code 0.
    if (c.host.empty()) {
      EXPECT_EQ(e.TakeEvents(), Lines{"LoginError\t" + std::to_string(c.error)}) << c.what;
      EXPECT_EQ(e.net().At(0)->State(), SocketState::Connected) << c.what;
      EXPECT_EQ(e.net().At(1)->State(), SocketState::Closed) << c.what;
      continue;
    }
    // An acceptance is silent to the host: the authorization socket is closed once and the main
    // one starts connecting to the address from the reply. LoggedIn comes only later, on the main
    // connection.
    EXPECT_TRUE(e.TakeEvents().empty()) << c.what;
    EXPECT_EQ(e.net().CloseCount(0), closesBefore + 1) << c.what;
    EXPECT_EQ(e.net().At(1)->State(), SocketState::Connecting) << c.what;
    EXPECT_EQ(e.net().ConnectedHost(1), c.host) << c.what;
    EXPECT_EQ(e.net().ConnectedPort(1), c.port) << c.what;
  }
}

// This differs from an address with no port at all, which raises LoginError 0: here no event is
// raised, the authorization socket stays connected and the main one stays closed.
TEST_F(LoginTest, AReplyWhosePortIsNoNumberHandsNothingOff) {
  Start(false);
  h.DeliverFrame(0, 4, MakeTLV(1, "Al Ice") + MakeTLV(5, "10.0.0.1:51x0") + MakeTLV(6, "C"));
  EXPECT_TRUE(h.TakeEvents().empty());
  EXPECT_EQ(h.net().At(0)->State(), SocketState::Connected);
  EXPECT_EQ(h.net().At(1)->State(), SocketState::Closed);
}

TEST_F(LoginTest, HandOffCarriesTheCookieAndTheServersFormOfTheName) {
  // The cookie is 203 bytes long and starts with 200 zero bytes, so handling it as zero-terminated
  // text anywhere on the way would lose all of it.
  const std::string cookie = std::string(200, '\0') + Hex("01 02 03");
  Start(false);
  Greet();
  h.DeliverFrame(0, 4, testing::AuthorizationReply("AL ICE", "bos.test:5191", cookie));
  h.net().CompleteConnect(1);
  EXPECT_EQ(h.TakeEvents(), Lines{"ConnectionEstablished\t1"});
  h.DeliverFrame(1, 1, Hex("00 00 00 01"));
  const auto frames = h.TakeFrames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].channel, 1);
  EXPECT_EQ(frames[0].data, BuildCookieGreeting(cookie));
  // The location rights reply is what completes the sign-on. The name in the event is AL ICE from
  // the server's reply, not the Al Ice given to Login.
  h.DeliverSnac(1, Snac(codec::snac::kLocationRights));
  const auto events = h.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "LoggedIn\tAL ICE");
}

TEST(LogOff, RaisesLoggedOffFirstThenClosesEverything) {
  EngineHarness h;
  testing::SignOnToMain(h);
  // Sets the signed-on state directly, without delivering a rights reply, so that LogOff has a
  // session to end.
  h.engine().LoggedIn(true);
  // A service connection at index 2 from a redirect it asked for.
  h.engine().SendPacket(1, 2, BuildServiceRequest(0x0007));
  h.DeliverSnac(1, Snac(codec::snac::kServiceRedirect, MakeTLV(5, "svc.test:6000") + MakeTLV(6, "SVC")));
  h.net().CompleteConnect(2);
  h.engine().SendICBMMessage("bob", "hi");  // sequence 1 on index 1
  h.TakeFrames(1);
  h.TakeEvents();

  h.engine().LogOff();
  const auto events = h.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "LoggedOff\talice");
  // Only the authorization socket (closed after the hand-off) drops its
  // closing frame.
  EXPECT_EQ(events, (Lines{"LoggedOff\talice", "DataDropped\t0\t"}));
  EXPECT_FALSE(h.engine().LoggedIn());
  // The service connection is removed altogether, while the main socket remains at its index in
  // the closed state.
  EXPECT_EQ(h.net().At(2), nullptr);
  EXPECT_EQ(h.net().At(1)->State(), SocketState::Closed);
  // Sequence numbers were reset before the closing frames went out.
  const auto mainFrames = h.TakeFrames(1);
  ASSERT_EQ(mainFrames.size(), 1u);
  EXPECT_EQ(mainFrames[0].channel, 4);
  // The IM above already used sequence 1, so without the reset this frame would carry 2.
  EXPECT_EQ(mainFrames[0].sequence, 1);
  EXPECT_TRUE(mainFrames[0].data.empty());
}

// Signs on with a known name and cookie, logs off, then connects index 1 again without a new
// Login. Anything kept from the first session would show up in the greeting or in the LoggedIn
// event.
TEST(LogOff, ForgetsTheSignOn) {
  EngineHarness h;
  testing::SignOnToMain(h, "Alice", "MAINCOOKIE");
  h.engine().LogOff();
  h.TakeEvents();
  h.TakeFrames(1);
  // The next sign-on starts from nothing: no cookie, no name left over.
  h.Connect(1);
  h.DeliverFrame(1, 1, Hex("00 00 00 01"));
  const auto frames = h.TakeFrames(1);
  ASSERT_EQ(frames.size(), 1u);
  // The greeting is still sent, but with an empty cookie where MAINCOOKIE would appear if it had
  // been kept.
  EXPECT_EQ(frames[0].data, BuildCookieGreeting(""));
  EXPECT_EQ(frames[0].sequence, 2);  // 1 went to the closing frame after the reset
  h.DeliverSnac(1, Snac(codec::snac::kLocationRights));
  const auto events = h.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "LoggedIn\t");
}

// A server connection that cannot be made: while the sign-on runs it fails
// with the socket's connect-failure number as the LoginError code (any other
// failure is kLoginErrorConnectionFailed); every server connection's failure
// is an Error with the socket's description.
TEST(ConnectionFailures, SignOnConnectionsRaiseLoginErrorAndEveryOneAnError) {
  // The description is the same in all rows, even for an unknown host, which shows that the
  // LoginError code follows the number and not the text. For example, 104 matches none of the
  // named failures and gives 1005.
  struct Case {
    const char* what;
    int index;        // the connection that fails
    bool signedOn;    // LoggedIn came before the failure
    int number;
    Lines events;
  } cases[] = {
      {"authorization refused", 0, false, kSocketErrorRefused,
       {"LoginError\t1000", "Error\tauth.test:5191: connection refused"}},
      {"authorization host unknown", 0, false, kSocketErrorHostNotFound,
       {"LoginError\t1001", "Error\tauth.test:5191: connection refused"}},
      {"authorization timed out", 0, false, kSocketErrorTimedOut,
       {"LoginError\t1002", "Error\tauth.test:5191: connection refused"}},
      {"authorization, another failure", 0, false, 104,
       {"LoginError\t1005", "Error\tauth.test:5191: connection refused"}},
      {"main before LoggedIn", 1, false, kSocketErrorTls,
       {"LoginError\t1003", "Error\tauth.test:5191: connection refused"}},
      // A main connection that fails once signed on is lost: the host is
      // signed off as when the server closes it.
      {"main after LoggedIn", 1, true, kSocketErrorRefused,
       {"Error\tauth.test:5191: connection refused", "LoggedOff\tAl Ice", "ConnectionClosed\t1"}},
      {"a service connection", 2, true, kSocketErrorProxy, {"Error\tauth.test:5191: connection refused"}},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.engine().Login("Al Ice", "secret1", "auth.test", 5191);
    // Login starts only the authorization socket, so for the other indexes the test puts a socket
    // into the connecting state itself. Index 2 may not exist yet and is then created.
    if (c.index >= 1) {
      // The failing connection's connect is under way.
      Socket& s = h.net().At(c.index) ? *h.net().At(c.index) : h.net().Create(c.index);
      s.Close();
      s.Connect("server.test", 5190);
    }
    // This flag decides between the two outcomes for the main connection: LoginError before it is
    // set, LoggedOff and ConnectionClosed after.
    if (c.signedOn) h.engine().LoggedIn(true);
    h.TakeEvents();
    h.net().FailConnect(c.index, c.number, "auth.test:5191: connection refused");
    // The whole list is compared, so order counts: LoginError comes before Error, while a lost
    // main connection reports Error first and then the sign-off. That row names Al Ice as given to
    // Login, since no server reply arrived. A failed service connection leaves the session signed
    // on and gives Error alone.
    EXPECT_EQ(h.TakeEvents(), c.events) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::signon
