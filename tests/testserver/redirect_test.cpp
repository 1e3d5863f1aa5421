// 01,04 -> 01,05 redirects and the generic service connection, with a
// dummy family registered on the server instance, and an extension BOS
// handler next to the server's own.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "steps.hpp"
#include "testserver/registry.hpp"
#include "testserver/world.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

// The versions request in ServiceConnectionIsSetUpLikeBos spells this family out as the bytes 00
// 42, so the two must change together.
constexpr std::uint16_t kEcho = 0x0042;
constexpr codec::SnacId kEchoRequest{kEcho, 0x0002};
constexpr codec::SnacId kEchoReply{kEcho, 0x0003};
constexpr codec::SnacId kEchoReady{kEcho, 0x0005};  // sent when the client is ready

// An extension SNAC on the BOS connection and its answer.
constexpr codec::SnacId kExtensionQuery{0x0043, 0x0002};
constexpr codec::SnacId kExtensionAnswer{0x0043, 0x0003};

// The answer joins the session's name and the number of sessions in the world at that moment, so a
// test that expects a fixed answer has to control who is signed on.
void AddExtension(Registry& r) {
  r.OnBos(kExtensionQuery, [](SnacContext& c) {
    c.Reply(kExtensionAnswer, c.session->Name() + "/" + std::to_string(c.world.Sessions().size()));
  });
}

// A service that tells each client who it is and what its cookie carried.
ServiceFamily EchoService() {
  ServiceFamily f;
  f.family = kEcho;
  // Runs for a 01,04 that asks for this family. r.tlvs is what followed the family word; setting
  // r.error turns the answer into an error with that code instead of a redirect.
  f.onRequest = [](ServiceRequest& r) {
    if (r.tlvs == "deny") {
      r.error = 0x0007;
      return;
    }
    // This text stays tied to the cookie and comes back as CookieData() on the connection that
    // redeems it: "lobby" in the request becomes "room:lobby" in onReady.
    r.cookieData = "room:" + std::string(r.tlvs);
    r.extraTlvs = codec::MakeTLV(0x0099, "extra");
  };
  f.onReady = [](SnacContext& c) {
    c.connection.SendSnac(kEchoReady, c.connection.CookieData(), 0x80000000u);
  };
  f.On(kEchoRequest, [](SnacContext& c) {
    // Has to be a reference: the count lives in the connection and must survive from one request
    // to the next. The first request answers "#1", the second "#2".
    int& count = c.connection.State<int>();
    ++count;
    const std::string who = c.session != nullptr ? c.session->Name() : "?";
    c.Reply(kEchoReply, who + "#" + std::to_string(count) + ":" + std::string(c.snac.body));
  });
  return f;
}

class RedirectTest : public ::testing::Test {
 protected:
  RedirectTest()
      : server_(Options(), [](Server& s) {
          s.Handlers().AddService(EchoService());
          AddExtension(s.Handlers());
        }) {}

  // Static because the constructor calls it while server_ is still being built.
  static ServerOptions Options() {
    ServerOptions options;
    // The name is stored as "Al Ice" while the tests sign on as "alice", so the names in the
    // replies show that the server uses the stored form.
    options.accounts = {{"Al Ice", "secret1", ""}, {"bob", "secret2", ""}};
    return options;
  }

  // Asks for a service over the BOS connection and returns the TLVs of the redirect. A refusal is
  // not recognised here: the error goes to Skipped() and the result is nullopt once the wait runs
  // out.
  std::optional<TlvList> Redirect(RawClient& bos, std::uint16_t family, const std::string& tlvs = {}) {
    bos.SendSnac(codec::snac::kServiceRequest, codec::IntToWord(family) + tlvs, 0x0004);
    auto reply = bos.WaitSnac(codec::snac::kServiceRedirect);
    if (!reply) return std::nullopt;
    EXPECT_EQ(reply->Snac().requestId, 0x0004u);
    return TlvList::Parse(reply->Snac().body);
  }

  ServerThread server_;
};

TEST_F(RedirectTest, ServiceConnectionIsSetUpLikeBos) {
  SignedOn alice = SignOn(server_.Address(), server_.AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);
  auto redirect = Redirect(*alice.bos, kEcho, "lobby");
  ASSERT_TRUE(redirect.has_value());
  std::uint16_t port = 0;
  // The port is read inside Run because the server belongs to its own thread.
  server_.Run([&](Server& s) { port = s.ServicePort(kEcho); });
  ASSERT_NE(port, 0);
  EXPECT_NE(port, 5190);
  EXPECT_EQ(redirect->Get(0x0005), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(redirect->Get(0x000D), codec::IntToWord(kEcho));
  EXPECT_EQ(redirect->Get(0x0006).value_or("").size(), 256u);
  EXPECT_EQ(redirect->Get(0x0099), "extra");

  std::vector<std::uint16_t> families;
  auto service = OpenWithCookie(*redirect->Get(0x0005), *redirect->Get(0x0006), &families);
  ASSERT_NE(service, nullptr);
  // Sorted so that the order in which the server lists its families does not matter.
  std::sort(families.begin(), families.end());
  EXPECT_EQ(families, (std::vector<std::uint16_t>{0x0001, kEcho}));
  // Three pairs of family and version: 0001/0003, 0007/0001 and 0042/0001. Family 0007 is not
  // carried here, so two pairs of four bytes come back, the 8 checked below.
  service->SendSnac(codec::snac::kVersions, Hex("00 01 00 03 00 07 00 01 00 42 00 01"), 0x17);
  auto versions = service->WaitSnac(codec::snac::kVersionsReply);
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(versions->Snac().requestId, 0x17u);
  EXPECT_EQ(versions->Body().size(), 8u) << "only the families this connection carries";
  service->SendSnac(codec::snac::kRateRequest, "");
  ASSERT_TRUE(service->WaitSnac(codec::snac::kRateInfo).has_value());
  service->SendSnac(codec::snac::kRateAck, Hex("00 01 00 02 00 03 00 04 00 05"));
  // Client ready is what triggers onReady, so kEchoReady is awaited only after this.
  service->SendSnac(codec::snac::kClientReady, "");
  auto ready = service->WaitSnac(kEchoReady);
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ(ready->Body(), "room:lobby");
  // The family's own SNACs, with state kept per connection.
  for (int i = 1; i <= 2; ++i) {
    service->SendSnac(kEchoRequest, "ping", 0x0200 + i);
    auto pong = service->WaitSnac(kEchoReply);
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->Body(), "Al Ice#" + std::to_string(i) + ":ping");
  }
  // A SNAC of BOS is not carried here.
  service->SendSnac(codec::snac::kSendMessage, ChannelOneIcbm(std::string(8, '\x01'), "bob", "x", true));
  EXPECT_TRUE(RoundTrip(*alice.bos));
  service->Drain();
  for (const Frame& f : service->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kIcbmError));
}

TEST_F(RedirectTest, CookieIsBoundToItsFamilyAndUsedOnce) {
  SignedOn alice = SignOn(server_.Address(), server_.AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);
  auto redirect = Redirect(*alice.bos, kEcho);
  ASSERT_TRUE(redirect.has_value());
  const std::string address = *redirect->Get(0x0005);
  const std::string cookie = *redirect->Get(0x0006);
  // The connection is not kept; opening it is enough to use up the cookie, so the same address and
  // cookie must fail next.
  ASSERT_NE(OpenWithCookie(address, cookie), nullptr);
  EXPECT_EQ(OpenWithCookie(address, cookie), nullptr) << "a cookie serves one connection";

  // A BOS cookie does not open a service connection.
  const AuthOutcome bob = RoastedLogin(server_.Address(), server_.AuthPort(), "bob", "secret2");
  EXPECT_EQ(OpenWithCookie(address, bob.reply.Get(0x0006).value_or("")), nullptr);
}

TEST_F(RedirectTest, UnknownOrRefusedServiceIsAnError) {
  SignedOn alice = SignOn(server_.Address(), server_.AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);
  struct Case {
    std::uint16_t family;
    std::string tlvs;
    std::uint16_t code;
  };
  // The first two families have no service registered in this fixture and give 0x0005. The echo
  // family exists, but its onRequest refuses "deny" with its own code, 0x0007.
  for (const Case& k : {Case{0x0077, "", 0x0005}, Case{0x000E, "", 0x0005}, Case{kEcho, "deny", 0x0007}}) {
    alice.bos->SendSnac(codec::snac::kServiceRequest, codec::IntToWord(k.family) + k.tlvs, 0x0104);
    auto err = alice.bos->WaitSnac(codec::snac::kGenericError);
    ASSERT_TRUE(err.has_value()) << k.family;
    EXPECT_EQ(err->Snac().requestId, 0x0104u);
    EXPECT_EQ(err->Body(), codec::IntToWord(k.code));
  }
  // WaitSnac keeps the frames it passed over, so a redirect sent ahead of one of the errors would
  // show up here.
  for (const Frame& f : alice.bos->Skipped()) EXPECT_FALSE(f.IsSnac(codec::snac::kServiceRedirect));
}

TEST_F(RedirectTest, AnExtensionBosHandlerAnswersNextToTheServersOwn) {
  SignedOn alice = SignOn(server_.Address(), server_.AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);
  alice.bos->SendSnac(kExtensionQuery, "", 0x4302);
  auto reply = alice.bos->WaitSnac(kExtensionAnswer);
  ASSERT_TRUE(reply.has_value());
  // The handler never passes a request id, so this checks that Reply takes it from the request.
  EXPECT_EQ(reply->Snac().requestId, 0x4302u);
  // Only alice has signed on, hence a count of 1.
  EXPECT_EQ(reply->Body(), "Al Ice/1");
}

}  // namespace
}  // namespace tolvane::testserver::testing
