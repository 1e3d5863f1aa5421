// Engines against the loopback server over TLS and through proxies, all on
// 127.0.0.1: the loopback server serving TLS itself (with the SSL endpoints
// of its sign-on replies and redirects), a standard terminator (Debian's
// stunnel4) in front of the plain server, real SOCKS5 (microsocks) and HTTP
// CONNECT (tinyproxy) proxies, certificates made at run time.  What the
// server side received is captured where it shows that nothing of the
// sign-on crossed in the clear.
#include "net/proxy.hpp"
#include "support/e2e_session.hpp"
#include "support/http_responder.hpp"
#include "support/tls_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using User = testing::E2eUser;
using test::Daemon;
using test::Tap;
using test::TestPki;
using namespace std::chrono_literals;

constexpr std::uint16_t kChatNavigation = 0x000D;
constexpr std::uint16_t kChat = 0x000E;

const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00"
                       "\x00\x02\x02\x44\x01\x00\x3b",
                       35);

testserver::ServerOptions Accounts() {
  testserver::ServerOptions options;
  options.accounts = {{"alice", "secret1", "alice@example.com"}, {"bob", "secret2", "bob@example.com"}};
  return options;
}

// The loopback server serving TLS with a certificate for 127.0.0.1 and
// localhost; its SSL endpoints are named "localhost".
testserver::ServerOptions TlsServerOptions(std::string cert = TestPki::Get().serverCert,
                                           std::string key = TestPki::Get().serverKey,
                                           std::string name = "localhost") {
  testserver::ServerOptions options = Accounts();
  options.tlsCert = std::move(cert);
  options.tlsKey = std::move(key);
  options.tlsName = std::move(name);
  return options;
}

void UseTls(User& u, const std::string& caFile = TestPki::Get().caCert, const std::string& name = {}) {
  u.engine.Settings().tls = true;
  u.engine.Settings().tlsCaFile = caFile;
  u.engine.Settings().tlsServerName = name;
}

// The room id of the first ChatJoined for that room, or 0.
int JoinedRoom(const User& u, const std::string& room) {
  const std::string prefix = "ChatJoined\t" + room + "\t";
  for (const std::string& e : u.events)
    if (e.rfind(prefix, 0) == 0) return std::stoi(e.substr(e.rfind('\t') + 1));
  return 0;
}

// --- the loopback server serving TLS ------------------------------------------------

class TlsEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  TlsEndToEnd() : E2eSession(TlsServerOptions(), {}, 10s) {}

  // Two users signed on over TLS (alice MD5, bob roasted), with a message
  // each way, a chat room met in and an icon through the buddy-art
  // service: every connection a user makes, verified.
  void TalkEveryWay(User& alice, User& bob) {
    alice.engine.MD5Login(true);
    SignOn(alice, "alice", "secret1", "alice");
    SignOn(bob, "bob", "secret2", "bob");
    ASSERT_TRUE(RunUntil([&] { return Online("alice") && Online("bob"); }));
    alice.engine.SendICBMMessage("bob", "over TLS");
    bob.engine.SendICBMMessage("alice", "likewise");
    EXPECT_TRUE(RunUntil([&] { return bob.Saw("IncomingIM\talice\tover TLS") && alice.Saw("IncomingIM\tbob\tlikewise"); }))
        << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();

    alice.engine.JoinChat("Vault", 4);
    bob.engine.JoinChat("Vault", 4);
    ASSERT_TRUE(RunUntil([&] { return JoinedRoom(alice, "Vault") && JoinedRoom(bob, "Vault"); }))
        << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();
    alice.engine.SendChatMessage(JoinedRoom(alice, "Vault"), "sealed");
    EXPECT_TRUE(RunUntil([&] {
      return bob.Saw("IncomingChatMessage\t" + std::to_string(JoinedRoom(bob, "Vault")) + "\talice\tsealed");
    })) << bob.Dump();

    alice.engine.UpdateBuddyIcon(kGif, false);
    ASSERT_TRUE(RunUntil([&] { return alice.Saw("AdminResult\t5\ttrue"); })) << alice.Dump();
    EXPECT_FALSE(alice.SawPrefix("Error\t")) << alice.Dump();
    EXPECT_FALSE(bob.SawPrefix("Error\t")) << bob.Dump();
  }
};

TEST_F(TlsEndToEnd, SignOnMessagesChatAndIconsOverVerifiedTls) {
  User alice(io), bob(io);
  UseTls(alice);
  UseTls(bob);
  TalkEveryWay(alice, bob);
}

TEST_F(TlsEndToEnd, NothingOfTheSignOnCrossesInTheClear) {
  User alice(io);
  UseTls(alice);
  alice.engine.MD5Login(true);
  Tap tap(io, server.AuthPort());
  alice.engine.Login("alice", "secret1", "127.0.0.1", tap.Port());
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("LoggedIn\talice"); })) << alice.Dump();
  const std::string& sent = tap.FromClient();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(sent[0], '\x16');  // a TLS handshake record first
  EXPECT_EQ(sent.find("alice"), std::string::npos);
  EXPECT_EQ(sent.find("AOL Instant Messenger"), std::string::npos);
}

// The main connection is checked against the certificate name the sign-on
// reply gives its SSL endpoint: a name the certificate does not carry fails
// it, and the setting's name overrides it.
TEST(TlsNames, TheMainConnectionIsVerifiedAgainstTheNameTheSignOnReplyGives) {
  testserver::ServerThread server(TlsServerOptions(TestPki::Get().serverCert, TestPki::Get().serverKey, "elsewhere.test"));
  boost::asio::io_context io;
  for (const bool overridden : {false, true}) {
    SCOPED_TRACE(overridden);
    User u(io);
    UseTls(u, TestPki::Get().caCert, overridden ? "127.0.0.1" : "");
    u.engine.Login("bob", "secret2", server.Address(), server.AuthPort());
    ASSERT_TRUE(test::RunUntil(io, [&] { return u.SawPrefix("LoggedIn\t") || u.SawPrefix("Error\t"); }, 10s))
        << u.Dump();
    if (overridden) {
      EXPECT_TRUE(u.Saw("LoggedIn\tbob")) << u.Dump();
      continue;
    }
    EXPECT_TRUE(u.Saw("LoginError\t1003")) << u.Dump();
    EXPECT_TRUE(u.SawPrefix("Error\tTLS with 127.0.0.1:")) << u.Dump();
    EXPECT_NE(u.Dump().find("certificate does not name elsewhere.test"), std::string::npos) << u.Dump();
  }
}

// Each refusal is LoginError 1003 with an Error that tells why, and the
// server side got a TLS handshake and nothing of the sign-on.
TEST(TlsRefusals, AnotherCaAWrongNameAnExpiredCertificateAndAPlainServer) {
  const TestPki& pki = TestPki::Get();
  struct Case {
    const char* what;
    std::string cert, key;  // empty: a plain server
    std::string caFile, serverName;
    std::vector<const char*> texts;
  };
  const std::vector<Case> cases = {
      {"another CA", pki.serverCert, pki.serverKey, pki.otherCaCert, "", {"certificate", "unable to get local issuer"}},
      {"a wrong name", pki.serverCert, pki.serverKey, pki.caCert, "elsewhere.test",
       {"certificate does not name elsewhere.test"}},
      {"an expired certificate", pki.expiredCert, pki.expiredKey, pki.caCert, "", {"certificate has expired"}},
      {"a plain server on the TLS port", "", "", pki.caCert, "", {"TLS with 127.0.0.1:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testserver::ServerOptions options = c.cert.empty() ? Accounts() : TlsServerOptions(c.cert, c.key);
    testserver::ServerThread server(options);
    boost::asio::io_context io;
    Tap tap(io, server.AuthPort());
    User u(io);
    UseTls(u, c.caFile, c.serverName);
    u.engine.MD5Login(true);
    u.engine.Login("alice", "secret1", "127.0.0.1", tap.Port());
    ASSERT_TRUE(test::RunUntil(io, [&] { return u.SawPrefix("Error\t"); }, 10s)) << u.Dump();
    EXPECT_EQ(u.events.front(), "LoginError\t1003") << u.Dump();
    for (const char* text : c.texts) EXPECT_NE(u.Dump().find(text), std::string::npos) << u.Dump();
    EXPECT_FALSE(u.SawPrefix("LoggedIn"));
    ASSERT_FALSE(tap.FromClient().empty());
    EXPECT_EQ(tap.FromClient()[0], '\x16');
    EXPECT_EQ(tap.FromClient().find("alice"), std::string::npos);
    EXPECT_EQ(tap.FromClient().find("AOL Instant Messenger"), std::string::npos);
  }
}

// --- stunnel in front of the plain server ------------------------------------------

// The plain loopback server on 127.0.0.1 names 127.0.0.2 in its replies,
// where stunnel terminates TLS on the same ports.  The server has no SSL
// listener: it refuses every service request that asks for SSL, and the
// engine asks once more without and connects with TLS all the same.
class StunnelEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  StunnelEndToEnd() : E2eSession(Advertised(), {}, 10s) {}

  static testserver::ServerOptions Advertised() {
    testserver::ServerOptions options = Accounts();
    options.advertisedAddress = "127.0.0.2";
    return options;
  }

  test::TempDir dir;
};

TEST_F(StunnelEndToEnd, EveryConnectionIsTlsThroughTheTerminator) {
  std::vector<std::uint16_t> ports;
  server.Run([&](testserver::Server& s) { ports = s.ListenerPorts(); });
  std::vector<std::pair<std::string, std::string>> routes;
  for (const std::uint16_t port : ports)
    routes.emplace_back("127.0.0.2:" + std::to_string(port), "127.0.0.1:" + std::to_string(port));
  const std::string config = test::StunnelConfig(dir.Path(), routes);
  Daemon terminator("stunnel4", {config}, ports.front(), "127.0.0.2");
  ASSERT_EQ(terminator.Error(), "");

  User alice(io), bob(io);
  // alice's lines with her IncomingPacket lines.
  EventLineWriter withPackets([&](const std::string& line) { alice.events.push_back(line); }, true);
  alice.engine.SetEvents(&withPackets);
  // The certificate names 127.0.0.1 and localhost, not 127.0.0.2.
  for (User* u : {&alice, &bob}) UseTls(*u, TestPki::Get().caCert, "localhost");
  alice.engine.Login("alice", "secret1", "127.0.0.2", ports.front());
  bob.engine.MD5Login(true);
  bob.engine.Login("bob", "secret2", "127.0.0.2", ports.front());
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("LoggedIn\talice") && bob.Saw("LoggedIn\tbob"); }))
      << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();
  ASSERT_TRUE(RunUntil([&] { return Online("alice") && Online("bob"); }));
  alice.engine.SendICBMMessage("bob", "through stunnel");
  EXPECT_TRUE(RunUntil([&] { return bob.Saw("IncomingIM\talice\tthrough stunnel"); })) << bob.Dump();
  // The chat navigation and the room: both service requests refused with
  // SSL, asked again without, and the connections TLS through stunnel.
  alice.engine.JoinChat("Tunnel", 4);
  ASSERT_TRUE(RunUntil([&] { return JoinedRoom(alice, "Tunnel") != 0; })) << alice.Dump();
  EXPECT_FALSE(alice.SawPrefix("Error\t")) << alice.Dump();
  EXPECT_FALSE(bob.SawPrefix("Error\t")) << bob.Dump();
  // The refusals came (01,01 answering request ids 0 and 00 04 00 04) and
  // raised nothing but their IncomingPacket.
  const auto refused = [&](const std::string& requestId) {
    const std::string snac = "\\x00\\x01\\x00\\x01\\x00\\x00" + requestId;
    for (const std::string& e : alice.events)
      if (e.rfind("IncomingPacket\t1\t", 0) == 0 && e.find(snac) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(refused("\\x00\\x00\\x00\\x00")) << alice.Dump();
  EXPECT_TRUE(refused("\\x00\\x04\\x00\\x04")) << alice.Dump();
  alice.engine.SetEvents(&alice.writer);
}

// --- proxies ----------------------------------------------------------------------

class ProxyEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  ProxyEndToEnd() : E2eSession(Accounts(), {}, 10s) {}

  // Signs the user on through the proxy URL and has him send bob a message
  // and join a room: every server connection through the proxy.
  void SignOnAndTalk(User& u, const std::string& proxy, const std::string& name, const std::string& password) {
    u.engine.Settings().proxy = proxy;
    SignOn(u, name, password, name);
    u.engine.JoinChat("Proxied", 4);
    ASSERT_TRUE(RunUntil([&] { return JoinedRoom(u, "Proxied") != 0; })) << u.Dump();
    EXPECT_FALSE(u.SawPrefix("Error\t")) << u.Dump();
  }

  std::vector<std::uint16_t> Ports() {
    std::vector<std::uint16_t> ports;
    server.Run([&](testserver::Server& s) {
      ports = {s.AuthPort(), s.BosPort(), s.ServicePort(kChatNavigation), s.ServicePort(kChat)};
    });
    return ports;
  }
};

TEST_F(ProxyEndToEnd, Socks5WithAndWithoutPasswordCarriesEveryServerConnection) {
  const std::uint16_t open = test::UnusedPort();
  Daemon free("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(open)}, open);
  ASSERT_EQ(free.Error(), "");
  const std::uint16_t guarded = test::UnusedPort();
  Daemon locked("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(guarded), "-u", "bob", "-P", "s3cretpw"}, guarded);
  ASSERT_EQ(locked.Error(), "");

  // What alice sends the proxy: a CONNECT for the authorization, main,
  // chat navigation and room servers.
  Tap tap(io, open);
  User alice(io), bob(io);
  SignOnAndTalk(alice, "socks5://127.0.0.1:" + std::to_string(tap.Port()), "alice", "secret1");
  for (const std::uint16_t port : Ports())
    EXPECT_NE(tap.FromClient().find(net::proxy::Socks5Connect("127.0.0.1", port)), std::string::npos) << port;
  SignOnAndTalk(bob, "socks5://bob:s3cretpw@127.0.0.1:" + std::to_string(guarded), "bob", "secret2");
  alice.engine.SendICBMMessage("bob", "via socks");
  EXPECT_TRUE(RunUntil([&] { return bob.Saw("IncomingIM\talice\tvia socks"); })) << bob.Dump();
}

TEST_F(ProxyEndToEnd, HttpConnectWithBasicAuthentication) {
  const std::uint16_t port = test::UnusedPort();
  test::TempDir dir;
  const std::string config = (dir.Path() / "tinyproxy.conf").string();
  std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                        << "BasicAuth alice s3cretpw\nLogLevel Critical\n";
  Daemon tinyproxy("tinyproxy", {"-d", "-c", config}, port);
  ASSERT_EQ(tinyproxy.Error(), "");
  User alice(io);
  SignOnAndTalk(alice, "http://alice:s3cretpw@127.0.0.1:" + std::to_string(port), "alice", "secret1");
}

// A proxy that refuses is LoginError 1004 with the proxy's answer, and the
// credentials appear nowhere.
TEST_F(ProxyEndToEnd, AProxyThatRefusesIsItsOwnLoginError) {
  const std::uint16_t socks = test::UnusedPort();
  Daemon microsocks("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(socks), "-u", "bob", "-P", "s3cretpw"}, socks);
  ASSERT_EQ(microsocks.Error(), "");
  const std::uint16_t http = test::UnusedPort();
  test::TempDir dir;
  const std::string config = (dir.Path() / "tinyproxy.conf").string();
  std::ofstream(config) << "Port " << http << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                        << "BasicAuth alice s3cretpw\nLogLevel Critical\n";
  Daemon tinyproxy("tinyproxy", {"-d", "-c", config}, http);
  ASSERT_EQ(tinyproxy.Error(), "");
  struct Case {
    std::string proxy;
    const char* reply;
  };
  const std::vector<Case> cases = {
      {"socks5://bob:wr0ngpw@127.0.0.1:" + std::to_string(socks), "refused"},
      {"socks5://127.0.0.1:" + std::to_string(socks), "no acceptable authentication method"},
      {"http://alice:wr0ngpw@127.0.0.1:" + std::to_string(http), "401"},
      {"http://127.0.0.1:" + std::to_string(http), "407"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    User u(io);
    u.engine.Settings().proxy = c.proxy;
    u.engine.Login("alice", "secret1", server.Address(), server.AuthPort());
    ASSERT_TRUE(RunUntil([&] { return u.SawPrefix("Error\t"); })) << u.Dump();
    EXPECT_EQ(u.events.front(), "LoginError\t1004") << u.Dump();
    const std::string all = u.Dump();
    EXPECT_NE(all.find(c.reply), std::string::npos) << all;
    EXPECT_EQ(all.find("pw"), std::string::npos) << all;
  }
}

TEST(ProxyTls, TlsInsideTheTunnelWithTheServersNamesChecked) {
  testserver::ServerThread server(TlsServerOptions());
  boost::asio::io_context io;
  const std::uint16_t port = test::UnusedPort();
  Daemon microsocks("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(port)}, port);
  ASSERT_EQ(microsocks.Error(), "");
  Tap tap(io, port);
  User alice(io);
  UseTls(alice);
  alice.engine.Settings().proxy = "socks5://127.0.0.1:" + std::to_string(tap.Port());
  alice.engine.Login("alice", "secret1", server.Address(), server.AuthPort());
  ASSERT_TRUE(test::RunUntil(io, [&] { return alice.Saw("LoggedIn\talice"); }, 10s)) << alice.Dump();
  alice.engine.JoinChat("Deep", 4);
  ASSERT_TRUE(test::RunUntil(io, [&] { return JoinedRoom(alice, "Deep") != 0; }, 10s)) << alice.Dump();
  EXPECT_FALSE(alice.SawPrefix("Error\t")) << alice.Dump();
  // Through the proxy went the SOCKS requests and TLS records only.
  EXPECT_EQ(tap.FromClient().find("alice"), std::string::npos);
  EXPECT_EQ(tap.FromClient().find("Deep"), std::string::npos);
}

// --- icons over HTTPS ----------------------------------------------------------------

TEST(HttpsIcons, AnHttpsWebHostIsFetchedOverVerifiedTlsDirectAndThroughAProxy) {
  testing::HttpResponder web(kGif);
  test::TempDir dir;
  const std::uint16_t port = test::UnusedPort();
  const std::string config =
      test::StunnelConfig(dir.Path(), {{"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(web.Port())}});
  Daemon terminator("stunnel4", {config}, port);
  ASSERT_EQ(terminator.Error(), "");
  const std::uint16_t socks = test::UnusedPort();
  Daemon microsocks("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(socks)}, socks);
  ASSERT_EQ(microsocks.Error(), "");

  boost::asio::io_context io;
  User u(io);
  u.engine.Settings().tlsCaFile = TestPki::Get().caCert;
  const std::string host = "https://localhost:" + std::to_string(port);
  const auto fetch = [&](const std::string& name) {
    const std::size_t mark = u.Mark();
    u.engine.GetBuddyIcon(name, host);
    EXPECT_TRUE(test::RunUntil(
        io, [&] { return u.events.size() > mark; }, 10s));
    return u.events.size() > mark ? u.events[mark] : std::string();
  };
  EXPECT_EQ(fetch("gif"), "IncomingBuddyIcon\tgif\t" + EscapeBytes(kGif));
  u.engine.Settings().proxy = "socks5://127.0.0.1:" + std::to_string(socks);
  EXPECT_EQ(fetch("gif"), "IncomingBuddyIcon\tgif\t" + EscapeBytes(kGif));
  EXPECT_EQ(fetch("missing"), "IncomingNoIcon\tmissing");
  const std::vector<std::string> requests = web.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().substr(0, requests.back().find("\r\n")),
            "GET /BartSNQuery?type=1&screenname=missing HTTP/1.1");
  // Another CA: refused, and told as the fetch's error.
  u.engine.Settings().tlsCaFile = TestPki::Get().otherCaCert;
  const std::string refused = fetch("gif");
  EXPECT_EQ(refused.rfind("Error\tBART ERROR:TLS with localhost:", 0), 0u) << refused;
  EXPECT_NE(refused.find("certificate"), std::string::npos) << refused;
}

}  // namespace
}  // namespace tolvane
