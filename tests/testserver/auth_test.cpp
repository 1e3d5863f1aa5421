// Sign-on at the authorization listener, both ways, right and wrong.
#include "codec/bytes.hpp"
#include "codec/flap.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "steps.hpp"
#include "support/fixtures.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

// One sign-on attempt. The label becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct AuthCase {
  const char* label;
  bool md5;
  const char* name;
  const char* password;
  std::uint16_t error;  // 0 = accepted
};

// Adds the parameter to the shared fixture, so ServerFixture itself stays usable for the plain
// TEST_F tests below.
class AuthTest : public ServerFixture, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthTest, AnswersLikeARealServer) {
  const AuthCase& k = GetParam();
  const AuthOutcome out = k.md5 ? Md5Login(server_.Address(), server_.AuthPort(), k.name, k.password)
                                : RoastedLogin(server_.Address(), server_.AuthPort(), k.name, k.password);
  ASSERT_TRUE(out.greeted) << "every connection starts with a channel-1 00 00 00 01";
  ASSERT_TRUE(out.answered);
  // The MD5 reply is a SNAC on channel 2, while the roasted reply is bare TLVs on channel 4.
  EXPECT_EQ(out.channel, k.md5 ? 2 : 4);
  if (k.error == 0) {
    // The name as registered, not as typed.
    EXPECT_EQ(out.reply.Get(0x0001), "Al Ice");
    const std::string address = out.reply.Get(0x0005).value_or("");
    std::uint16_t bosPort = 0;
    // The port is read from the running server, so the address in the reply is checked against
    // where it really listens.
    server_.Run([&](Server& s) { bosPort = s.BosPort(); });
    EXPECT_EQ(address, "127.0.0.1:" + std::to_string(bosPort));
    // 5190 is the usual AIM port; with another one in use, a client has to follow the address in
    // the reply to arrive.
    EXPECT_NE(bosPort, 5190);
    EXPECT_EQ(out.reply.Get(0x0006).value_or("").size(), 256u);
    EXPECT_EQ(out.reply.Get(0x0011), "alice@example.com");
    EXPECT_FALSE(out.reply.Get(0x0008).has_value());
    // Name, address and cookie come first, in that order.
    const auto types = out.reply.Types();
    // Stops the test before the first three entries are read from a shorter list.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ((std::vector<std::uint16_t>{types[0], types[1], types[2]}),
              (std::vector<std::uint16_t>{0x0001, 0x0005, 0x0006}));
  } else {
    // The real server's refusals: the roasted one names the screen name
    // before the code, the MD5 one has the code alone; no error page.
    const std::vector<std::uint16_t> layout =
        k.md5 ? std::vector<std::uint16_t>{0x0008} : std::vector<std::uint16_t>{0x0001, 0x0008};
    // The whole list must match, so an extra TLV such as an address or cookie in a refusal fails
    // here.
    EXPECT_EQ(out.reply.Types(), layout);
    if (!k.md5) {
      EXPECT_EQ(out.reply.Get(0x0001), k.name);
    }
    EXPECT_EQ(out.reply.Get(0x0008), codec::IntToWord(k.error));
  }
}

// The two ways refuse a wrong password differently: 0x0005 when roasted, but 0x0001 with MD5, the
// same code as for an unknown user. "AL ICE" signs on as alice because capitals and blanks in a
// name do not count, whereas "Secret1" fails because capitals in a password do. The last argument
// turns each label into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthTest,
    ::testing::Values(AuthCase{"RoastedRight", false, "alice", "secret1", 0},
                      AuthCase{"RoastedFormattedName", false, "AL ICE", "secret1", 0},
                      AuthCase{"RoastedWrongPassword", false, "alice", "secret2", 0x0005},
                      AuthCase{"RoastedUnknownUser", false, "carol", "secret1", 0x0001},
                      AuthCase{"Md5Right", true, "alice", "secret1", 0},
                      AuthCase{"Md5WrongPassword", true, "alice", "Secret1", 0x0001},
                      AuthCase{"Md5UnknownUser", true, "carol", "x", 0x0001}),
    [](const auto& info) { return std::string(info.param.label); });

// A wrong password, both ways: the reply holds the TLVs of the captured
// reply, in its order.
TEST_F(ServerFixture, RefusalsHaveTheLayoutOfTheRealServer) {
  struct Case {
    bool md5;
    const char* label;
  };
  for (const Case& k : {Case{false, "roasted sign-on with a wrong password"},
                        Case{true, "md5 sign-on with a wrong password"}}) {
    SCOPED_TRACE(k.label);
    std::string real;
    // Both kinds of captured reply are reduced to their TLVs: the MD5 one loses its SNAC header,
    // the roasted one its FLAP header. If several frames match, the last is kept.
    for (const auto& f : tolvane::testing::FindFrames("auth", k.label)) {
      if (k.md5 && f.IsSnac(codec::snac::kLoginReply)) real = f.snac().substr(codec::kSnacHeaderSize);
      if (!k.md5 && f.channel() == 4) real = f.bytes.substr(codec::kFlapHeaderSize);
    }
    ASSERT_FALSE(real.empty());
    const AuthOutcome out = k.md5 ? Md5Login(server_.Address(), server_.AuthPort(), "bob", "wrong")
                                  : RoastedLogin(server_.Address(), server_.AuthPort(), "bob", "wrong");
    ASSERT_TRUE(out.answered);
    // Types and their order are compared, not values, so the error code itself is left to the
    // cases above.
    EXPECT_EQ(out.reply.Types(), TlvList::Parse(real).Types());
    if (!k.md5) {
      // The roasted refusal repeats the name that was tried, so "bob" here has to be the name used
      // in the capture.
      EXPECT_EQ(out.reply.Get(0x0001), TlvList::Parse(real).Get(0x0001));
    }
  }
}

TEST_F(ServerFixture, CookieOpensBosOnceOnly) {
  const AuthOutcome out = RoastedLogin(server_.Address(), server_.AuthPort(), "bob", "secret2");
  const std::string address = out.reply.Get(0x0005).value_or("");
  const std::string cookie = out.reply.Get(0x0006).value_or("");
  // Held open through the loop below, so the cookie is refused a second time even while its first
  // connection lives.
  auto first = OpenWithCookie(address, cookie);
  ASSERT_NE(first, nullptr);
  // The same cookie a second time, and a made-up one, are turned away.
  for (const std::string& c : {cookie, std::string(256, 'x')}) {
    RawClient second;
    ASSERT_TRUE(second.Connect(address));
    // The greeting comes before the client has shown a cookie, so even a connection about to be
    // refused receives it.
    ASSERT_TRUE(second.Next().has_value());  // greeting
    second.SendFrame(1, Hex("00 00 00 01") + codec::MakeTLV(0x0006, c));
    EXPECT_TRUE(second.WaitClosed());
    // Closing alone would not be enough: the server must not have announced itself ready before it
    // hung up.
    EXPECT_TRUE(std::none_of(second.Skipped().begin(), second.Skipped().end(),
                             [](const Frame& f) { return f.IsSnac(codec::snac::kServerReady); }));
  }
}

TEST_F(ServerFixture, MalformedAuthFramesAreDropped) {
  RawClient c;
  ASSERT_TRUE(c.Connect(server_.Address(), server_.AuthPort()));
  ASSERT_TRUE(c.Next().has_value());
  c.SendFrame(2, Hex("00 17"));                     // shorter than a SNAC header
  // The TLV announces 0x40, that is 64, bytes and brings one; the login in the next frame
  // announces nine and brings one.
  c.SendFrame(2, Hex("00 17 00 06 00 00 00 00 00 00 00 01 00 40 61"));  // TLV cut short
  c.SendFrame(1, Hex("00 00 00 01 00 01 00 09 61"));  // roasted login cut short
  // Still serving: a key request gets its key.
  c.SendSnac(codec::snac::kKeyRequest, codec::MakeTLV(0x0001, "alice"));
  // The key is asked for on the same connection, which shows that the bad frames did not close it.
  auto key = c.WaitSnac(codec::snac::kKeyReply);
  ASSERT_TRUE(key.has_value());
  // The key follows a two-byte length, so a longer body means that the key is not empty.
  EXPECT_GT(key->Body().size(), 2u);
}

// On an IPv6 address every "host:port" the server hands out puts the host
// in brackets; written bare ("::1:5190") the port cannot be told from the
// address.
TEST(Ipv6Server, AddressesItHandsOutBracketTheHost) {
  ServerOptions options;
  options.address = "::1";
  options.accounts = {{"alice", "secret1", "alice@example.com"}};
  // Built inside the try so that a machine without ::1 skips the test; the pointer lets the server
  // outlive that block.
  std::unique_ptr<ServerThread> server;
  try {
    server = std::make_unique<ServerThread>(options);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
  }
  std::uint16_t bosPort = 0, adminPort = 0;
  server->Run([&](Server& s) {
    bosPort = s.BosPort();
    adminPort = s.ServicePort(0x0007);
  });
  // Port 0 would mean that there is no such service to be redirected to below.
  ASSERT_NE(adminPort, 0) << "the administration service is registered";

  for (const bool md5 : {false, true}) {
    const AuthOutcome out = md5 ? Md5Login("::1", server->AuthPort(), "alice", "secret1")
                                : RoastedLogin("::1", server->AuthPort(), "alice", "secret1");
    ASSERT_TRUE(out.answered) << md5;
    EXPECT_EQ(out.reply.Get(0x0005), "[::1]:" + std::to_string(bosPort)) << md5;
  }

  SignedOn alice = SignOn("::1", server->AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);
  // The redirect to another service hands out an address too, so it is checked apart from the
  // sign-on replies.
  alice.bos->SendSnac(codec::snac::kServiceRequest, codec::IntToWord(0x0007), 0x0104);
  auto redirect = alice.bos->WaitSnac(codec::snac::kServiceRedirect);
  ASSERT_TRUE(redirect.has_value());
  const TlvList tlvs = TlvList::Parse(redirect->Snac().body);
  EXPECT_EQ(tlvs.Get(0x0005), "[::1]:" + std::to_string(adminPort));
  // Opening the connection shows that the bracketed address can also be taken apart again and
  // used, not merely that it looks right.
  EXPECT_NE(OpenWithCookie(tlvs.Get(0x0005).value_or(""), tlvs.Get(0x0006).value_or("")), nullptr);
}

}  // namespace
}  // namespace tolvane::testserver::testing
