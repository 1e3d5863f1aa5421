// The loopback server with a certificate: TLS on every listener, and the
// SSL endpoints of the newest server's redirects (request TLV 0x008C,
// reply TLVs 0x008E and 0x008D).
#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "net/socket_recorder.hpp"
#include "support/tls_support.hpp"
#include "steps.hpp"

#include <tolvane/sockets.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tolvane::testserver::testing {
namespace {

using namespace std::string_literals;

// The length is given because the text begins with zero bytes; the constructor without it would
// stop at the first one and give an empty string.
const std::string kVersion("\x00\x00\x00\x01", 4);
// A TLV with no value: its presence is the request.
const std::string kSslRequest = codec::MakeTLV(0x008C, "");

// 01,04 for the chat navigation service, with extra TLVs after the family.
std::optional<Frame> RequestService(RawClient& bos, const std::string& tlvs) {
  // The request id 0x77 lets a caller match the answer to this request, as the refusal test at the
  // end does.
  bos.SendSnac(codec::snac::kServiceRequest, codec::IntToWord(codec::family::kChatNav) + tlvs, 0x77);
  for (int i = 0; i < 20; ++i) {
    auto f = bos.Next();
    if (!f) return std::nullopt;
    // An error ends the wait as well as a redirect, so a caller has to check which of the two it
    // got. Other frames are passed over, at most 20 in all, so a chatty connection can't keep the
    // loop going.
    if (f->IsSnac(codec::snac::kServiceRedirect) || f->IsSnac(codec::snac::kGenericError)) return f;
  }
  return std::nullopt;
}

class TlsServer : public ServerFixture {
 protected:
  // TlsOptions has to be static: it runs to make the base's argument, before this object exists.
  TlsServer() : ServerFixture(TlsOptions()) {}

  static ServerOptions TlsOptions() {
    ServerOptions options = DefaultOptions();
    options.tlsCert = tolvane::test::TestPki::Get().serverCert;
    options.tlsKey = tolvane::test::TestPki::Get().serverKey;
    options.tlsName = "localhost";
    return options;
  }
};

TEST_F(TlsServer, EveryListenerSpeaksTlsAndRedirectsNameTheSslEndpointWhenAsked) {
  // Set before Alice() makes the first client, and kept to the end of the test so that the later
  // service connection uses TLS as well.
  RawClient::TlsForNewClients tls(tolvane::test::TestPki::Get().caCert);
  // Authorization, then BOS: both over TLS (SignOn fails otherwise).
  SignedOn alice = Alice();
  ASSERT_TRUE(alice.bos);
  EXPECT_TRUE(alice.bos->Secure());

  // Asked for SSL: the redirect says SSL (state 1) and names the certificate.
  auto redirect = RequestService(*alice.bos, kSslRequest);
  ASSERT_TRUE(redirect && redirect->IsSnac(codec::snac::kServiceRedirect));
  // TlvList owns its bytes, so these values stay good when redirect is assigned again below.
  const TlvList asked = TlvList::Parse(redirect->Snac().body);
  EXPECT_EQ(asked.Get(0x008E), "\x01"s);
  EXPECT_EQ(asked.Get(0x008D), "localhost");
  // The service listener speaks TLS too.
  auto service = OpenWithCookie(asked.Get(0x0005).value(), asked.Get(0x0006).value());
  ASSERT_TRUE(service);
  EXPECT_TRUE(service->Secure());

  // Not asked: the plain form of the redirect, as the newest server gives
  // it to such a client (SSL state 0, no certificate name).
  redirect = RequestService(*alice.bos, "");
  ASSERT_TRUE(redirect && redirect->IsSnac(codec::snac::kServiceRedirect));
  const TlvList plain = TlvList::Parse(redirect->Snac().body);
  // The s suffix keeps the zero byte, so this asks for a value of one byte 00. A plain literal
  // would compare as an empty string.
  EXPECT_EQ(plain.Get(0x008E), "\x00"s);
  // An absent TLV would give nullopt, which is not equal to an empty string. So the certificate
  // name has to be there with an empty value.
  EXPECT_EQ(plain.Get(0x008D), "");
}

TEST_F(TlsServer, TheSignOnReplyNamesTheSslEndpointOnlyWhenAsked) {
  RawClient::TlsForNewClients tls(tolvane::test::TestPki::Get().caCert);
  for (const bool askSsl : {true, false}) {
    SCOPED_TRACE(askSsl);
    RawClient c;
    ASSERT_TRUE(c.Connect(server_.Address(), server_.AuthPort()));
    // The greeting has to be taken here, or the next call to Next would return it in place of the
    // sign-on reply.
    ASSERT_TRUE(c.Next());  // 00 00 00 01
    c.SendFrame(1, kVersion + codec::MakeTLV(0x0001, "bob") + codec::MakeTLV(0x0002, codec::RoastPassword("secret2")) +
                       (askSsl ? kSslRequest : ""));
    auto reply = c.Next();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->channel, 4);
    const TlvList tlvs = TlvList::Parse(reply->data);
    ASSERT_TRUE(tlvs.Get(0x0006));
    if (askSsl) {
      EXPECT_EQ(tlvs.Get(0x008E), "\x01"s);
      EXPECT_EQ(tlvs.Get(0x008D), "localhost");
    } else {
      // Here the TLVs are missing altogether, unlike the redirect to a client that did not ask,
      // which carries them with state 0 and an empty name.
      EXPECT_FALSE(tlvs.Get(0x008E));
      EXPECT_FALSE(tlvs.Get(0x008D));
    }
  }
}

TEST_F(TlsServer, TheEnginesSocketsSignOnOverVerifiedTls) {
  boost::asio::io_context io;
  tolvane::test::SocketRecorder recorder;
  auto array = MakeAsioSocketArray(io);
  array->SetListener(&recorder);
  ConnectOptions options;
  options.tls = true;
  options.caFile = tolvane::test::TestPki::Get().caCert;
  Socket& s = *array->At(0);
  s.Connect(server_.Address(), server_.AuthPort(), options);
  ASSERT_TRUE(tolvane::test::RunUntil(io, [&] { return s.PeekData().size() >= 10; }, std::chrono::seconds(10)))
      << ::testing::PrintToString(recorder.events);
  const std::string hello = s.GetData();
  // Ten bytes are one whole greeting: a 6-byte frame header and 4 bytes of data. Bytes 2 and 3 are
  // the sequence number, which the checks below leave out.
  ASSERT_EQ(hello.size(), 10u);
  EXPECT_EQ(hello.substr(0, 2), "*\x01"s);
  EXPECT_EQ(hello.substr(4), "\x00\x04\x00\x00\x00\x01"s);
  // A roasted sign-on through it is answered with the cookie.
  const std::string login = kVersion + codec::MakeTLV(0x0001, "bob") +
                            codec::MakeTLV(0x0002, codec::RoastPassword("secret2"));
  s.SendData("*\x01\x12\x34"s + codec::IntToWord(login.size()) + login);
  // PeekData leaves the bytes in the socket, so the condition can be asked again and again. The
  // size is tested first because the second byte, the channel, is read only when a header is
  // there.
  ASSERT_TRUE(tolvane::test::RunUntil(io, [&] { return s.PeekData().size() >= 6 && s.PeekData()[1] == 4; },
                                      std::chrono::seconds(10)));
  const std::string reply = s.GetData();
  EXPECT_NE(reply.find("bob"), std::string::npos);
  EXPECT_FALSE(recorder.Has(0, tolvane::test::SocketEvent::kError));
}

TEST_F(TlsServer, APlainClientGetsNothingAndIsDropped) {
  RawClient plain;
  ASSERT_TRUE(plain.Connect(server_.Address(), server_.AuthPort()));
  // The frame begins with an asterisk, which can't begin a TLS handshake, so the server has to
  // give up on it. Not even the greeting may go out before that.
  plain.SendFrame(1, kVersion + codec::MakeTLV(0x0001, "bob"));
  EXPECT_TRUE(plain.WaitClosed());
  EXPECT_TRUE(plain.Skipped().empty());
}

TEST_F(TlsServer, ACertificateWithoutKeyOrAnUnreadableOneFailsToStart) {
  boost::asio::io_context io;
  ServerOptions half = TlsOptions();
  half.tlsKey.clear();
  // Constructing the server with half a configuration is allowed; the error comes from Start.
  Server a(io, half);
  EXPECT_THROW(a.Start(), std::invalid_argument);
  ServerOptions missing = TlsOptions();
  missing.tlsKey = (tolvane::test::TestPki::Get().dir / "missing.key").string();
  Server b(io, missing);
  EXPECT_THROW(b.Start(), std::exception);
}

TEST_F(ServerFixture, WithoutATlsListenerAServiceRequestAskingForSslIsRefused) {
  SignedOn alice = Alice();
  ASSERT_TRUE(alice.bos);
  auto reply = RequestService(*alice.bos, kSslRequest);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->IsSnac(codec::snac::kGenericError));
  // The refusal answers this very request, and the connection outlives it: the next request goes
  // over the same one.
  EXPECT_EQ(reply->Snac().requestId, 0x77u);
  // The same request without it is served.
  reply = RequestService(*alice.bos, "");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->IsSnac(codec::snac::kServiceRedirect));
}

}  // namespace
}  // namespace tolvane::testserver::testing
