// Outgoing connects with options on the Asio sockets: TLS with verified
// certificates and names, proxies (real ones, started here on 127.0.0.1),
// time-outs and the numbered failures.
#include "net/asio_fixture.hpp"
#include "net/asio_socket.hpp"
#include "support/tls_support.hpp"

#include <tolvane/memory_sockets.hpp>
#include <tolvane/sockets.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <netinet/tcp.h>
#include <string>
#include <vector>

namespace tolvane::test {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::string_literals;

// What a server sends first on connect (a FLAP sign-on frame).
const std::string kHello = "*\x01\x00\x01\x00\x04\x00\x00\x00\x01"s;

ConnectOptions Tls(const std::string& caFile, const std::string& serverName = {}) {
  ConnectOptions options;
  options.tls = true;
  options.caFile = caFile;
  options.serverName = serverName;
  return options;
}

// Overwrites only the proxy field of the options passed in, so Via(..., Tls(ca)) asks for TLS with
// the target inside the tunnel. The address here is the proxy's; the target still goes to Connect
// as host and port.
ConnectOptions Via(ProxyConfig::Kind kind, std::uint16_t port, std::string user = {}, std::string password = {},
                   ConnectOptions options = {}) {
  options.proxy = ProxyConfig{kind, "127.0.0.1", port, std::move(user), std::move(password)};
  return options;
}

// Fixture that makes its connects on socket 0 of the array. The test servers run on the same
// io_context as that socket, so nothing moves on either side unless the test runs the context
// through RunUntil or Await; a blocking wait in a test body would stall the server too.
class SecureConnect : public AsioArrayTest, public ::testing::Test {
 protected:
  // One set of certificates serves the whole process, and files that tests add to pki.dir stay
  // there for later tests, so new file names must not collide.
  const TestPki& pki = TestPki::Get();

  Socket& S() { return *array->At(0); }

  // Connects socket 0 and waits for the outcome.
  bool ConnectAndWait(const std::string& host, std::uint16_t port, const ConnectOptions& options,
                      std::chrono::seconds limit = std::chrono::seconds(10)) {
    // Socket 0 is reused within a test. Without the clear, a kConnect left from the connect before
    // would end the wait at once, and OnlyError would count old errors.
    recorder.events.clear();
    S().Connect(host, port, options);
    // True means that an outcome arrived, success or failure alike. Callers must still check which
    // one it was, through ExpectTalk or OnlyError.
    return RunUntil(io, [&] { return recorder.Has(0, SocketEvent::kConnect) || recorder.Has(0, SocketEvent::kError); },
                    limit);
  }

  // A connect through a proxy that the proxy refuses: the connection to
  // which target, with which options, and a part of the reason.
  struct ProxyRefusal {
    const char* what;
    ConnectOptions options;
    std::uint16_t target;
    const char* text;
  };
  // Each one ends in one proxy error that says why and names where (the
  // text named), and carries none of the credentials (user, and passwords
  // that end in "pw").
  template <typename Where>
  void ExpectRefusals(const std::vector<ProxyRefusal>& refusals, const std::string& user, Where where) {
    for (const ProxyRefusal& r : refusals) {
      SCOPED_TRACE(r.what);
      // A failed ASSERT leaves this helper only: the remaining refusals are skipped, but the
      // calling test goes on.
      ASSERT_TRUE(ConnectAndWait("127.0.0.1", r.target, r.options));
      const SocketEvent error = OnlyError();
      EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorProxy));
      EXPECT_NE(error.text.find(r.text), std::string::npos) << error.text;
      EXPECT_NE(error.text.find(where(r)), std::string::npos) << error.text;
      // Catches a leaked password only if it contains "pw", as s3cretpw and wr0ngpw do; a new case
      // needs a password of that form.
      EXPECT_EQ(error.text.find("pw"), std::string::npos) << error.text;
      // The user must not be empty: find of an empty string returns 0 rather than npos, and the
      // check would fail for any text.
      EXPECT_EQ(error.text.find(user), std::string::npos) << error.text;
    }
  }

  // Checks that the connect gave exactly one error and no kConnect, then returns that error for
  // closer checks. It uses EXPECT because gtest's ASSERT needs a void function; with no error
  // recorded it returns a made-up kError event, so the caller's checks run on a valid object
  // instead of the front of an empty vector.
  SocketEvent OnlyError() {
    const auto errors = recorder.Of(0, SocketEvent::kError);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(recorder.Has(0, SocketEvent::kConnect));
    return errors.empty() ? SocketEvent(SocketEvent::kError, 0) : errors.front();
  }

  // Once connected: the server's first bytes arrive, bytes sent come back
  // (echoed) or reach the server.
  void ExpectTalk(const std::string& greeting, EchoServer& server, bool echoes) {
    // ConnectAndWait is also satisfied by an error, so success is established here; the recorded
    // events are printed to show the reason if it was not.
    ASSERT_TRUE(recorder.Has(0, SocketEvent::kConnect)) << ::testing::PrintToString(recorder.events);
    ASSERT_EQ(S().State(), SocketState::Connected);
    // The greeting may arrive in pieces, so wait until enough has gathered. PeekData leaves the
    // bytes in place; GetData then takes exactly the greeting's length.
    ASSERT_TRUE(Await([&] { return S().PeekData().size() >= greeting.size(); }));
    EXPECT_EQ(S().GetData(greeting.size()), greeting);
    S().SendData("ping from the client");
    // "ping from the client" is 20 bytes long; both waits depend on that number and must change
    // with the text.
    ASSERT_TRUE(Await([&] { return server.received.size() >= 20; }));
    EXPECT_EQ(server.received, "ping from the client");
    // EchoServer sends bytes back only in TLS mode. In plain mode it just records them, so tests
    // with a plain server pass false.
    if (echoes) {
      ASSERT_TRUE(Await([&] { return S().PeekData().size() >= 20; }));
      // Takes all that is buffered. The greeting was already removed above, so only the echo may
      // be left.
      EXPECT_EQ(S().GetData(), "ping from the client");
    }
  }
};

TEST_F(SecureConnect, TlsCarriesDataBothWaysForEachWayOfNamingTheServer) {
  EchoServer server(io, pki.serverCert, pki.serverKey, kHello);
  struct Case {
    const char* host;
    const char* serverName;
  };
  const std::vector<Case> cases = {{"127.0.0.1", ""}, {"localhost", ""}, {"127.0.0.1", "localhost"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + std::string(" / ") + c.serverName);
    // The server keeps adding to received across connections and ExpectTalk compares the whole
    // string, so each round starts with it empty.
    server.received.clear();
    ASSERT_TRUE(ConnectAndWait(c.host, server.Port(), Tls(pki.caCert, c.serverName)));
    ExpectTalk(kHello, server, true);
    S().Close();
  }
  // The server counts a handshake when it completes on its side, which gives at least one for each
  // of the three cases.
  EXPECT_GE(server.handshakes, 3);
  EXPECT_FALSE(server.cipher.empty());
}

// Writes a long run of mixed sends without waiting in between, then compares the echo with the
// same bytes kept locally. Both directions are under load at once, since the server echoes while
// later blocks are still going out.
TEST_F(SecureConnect, TlsBulkSendsArriveWholeAndInOrder) {
  EchoServer server(io, pki.serverCert, pki.serverKey);
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", server.Port(), Tls(pki.caCert)));
  ASSERT_TRUE(recorder.Has(0, SocketEvent::kConnect));
  // Small sends packed into blocks and large ones of their own, as a file
  // transfer and a burst of frames make them.
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    // Every tenth piece asks for 100000 bytes and the others for 300: 20 large and 180 small ones,
    // about 2 MB in all.
    std::string piece = S().SendBuffer(i % 10 == 0 ? 100000 : 300);
    // The letter depends on the piece as well as the position: piece 0 starts with 'a', piece 1
    // with 'b'. Neighbouring pieces therefore differ, and a swap of two of them shows in the
    // comparison.
    for (std::size_t j = 0; j < piece.size(); ++j) piece[j] = static_cast<char>('a' + (i + j) % 26);
    // Must come before the move below, which gives the piece away.
    expected += piece;
    S().SendData(std::move(piece));
  }
  std::string back;
  ASSERT_TRUE(Await([&] {
    // The condition itself drains the socket: on each call it moves what has arrived into back, so
    // the echo gathers here over many calls.
    back += S().GetData();
    return back.size() >= expected.size();
  }));
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure does not print two strings of
  // about 2 MB.
  EXPECT_TRUE(back == expected);
  EXPECT_EQ(server.received.size(), expected.size());
}

// The second connection to a server verified for the same name with the
// same trust anchors resumes the first one's session; another name or
// another CA file makes a full handshake, verified.
TEST_F(SecureConnect, ASessionIsResumedForTheSameNameAndTrustOnly) {
  EchoServer server(io, pki.serverCert, pki.serverKey, kHello);
  // Same bytes under another path. The step that uses it expects no resumption, so the path of the
  // CA file counts as part of the trust, not just its content.
  const std::string caCopy = (pki.dir / "ca-copy.pem").string();
  // Overwriting lets the test run again in one process, where pki.dir still holds the copy from
  // the last run.
  std::filesystem::copy_file(pki.caCert, caCopy, std::filesystem::copy_options::overwrite_existing);
  struct Step {
    const char* what;
    const char* host;
    std::string caFile;
    // A running total, not a flag for the step: 0, 1, 1, 2, 2, 3. A step expected to resume raises
    // it by one; a step expected to make a full handshake repeats the number before it.
    int resumedAfter;
  };
  const std::vector<Step> steps = {
      {"first", "127.0.0.1", pki.caCert, 0},
      {"again: resumed", "127.0.0.1", pki.caCert, 1},
      {"another name", "localhost", pki.caCert, 1},
      {"that name again: resumed", "localhost", pki.caCert, 2},
      {"other trust anchors", "127.0.0.1", caCopy, 2},
      {"the first again: resumed", "127.0.0.1", pki.caCert, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    server.received.clear();
    ASSERT_TRUE(ConnectAndWait(step.host, server.Port(), Tls(step.caFile)));
    ExpectTalk(kHello, server, true);  // the session ticket comes with the data
    S().Close();
    EXPECT_EQ(server.resumed, step.resumedAfter);
  }
  // One completed handshake for each of the six steps; a resumed one completes a handshake too.
  EXPECT_EQ(server.handshakes, 6);
  // The key exchange is X25519, whatever a system-wide configuration
  // prefers.
  EXPECT_EQ(server.group, "x25519");
}

// Two socket arrays (two engines of one host, two users) share the
// process's context for a CA file but never a session: the second array's
// first connection makes a full handshake, then resumes its own session.
TEST_F(SecureConnect, SessionsAreNeverSharedBetweenSocketArrays) {
  EchoServer server(io, pki.serverCert, pki.serverKey, kHello);
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", server.Port(), Tls(pki.caCert)));
  ExpectTalk(kHello, server, true);
  S().Close();
  ASSERT_EQ(server.handshakes, 1);

  // Declared before the array so that it is destroyed after it; the array holds a pointer to this
  // listener.
  SocketRecorder otherRecorder;
  // The second array runs on the same io_context, so one Await drives both arrays and the server.
  auto other = MakeAsioSocketArray(io);
  other->SetListener(&otherRecorder);
  for (const int resumedAfter : {0, 1}) {
    SCOPED_TRACE(resumedAfter);
    otherRecorder.events.clear();
    server.received.clear();
    Socket& s = *other->At(0);
    s.Connect("127.0.0.1", server.Port(), Tls(pki.caCert));
    // ConnectAndWait watches only the fixture's own array and recorder, so the wait for either
    // outcome is spelled out here.
    ASSERT_TRUE(Await([&] { return otherRecorder.Has(0, SocketEvent::kConnect) || otherRecorder.Has(0, SocketEvent::kError); }));
    ASSERT_TRUE(otherRecorder.Has(0, SocketEvent::kConnect)) << ::testing::PrintToString(otherRecorder.events);
    ASSERT_TRUE(Await([&] { return s.PeekData().size() >= kHello.size(); }));  // the ticket comes with it
    s.SendData("ping");
    ASSERT_TRUE(Await([&] { return server.received.size() >= 4; }));
    s.Close();
    EXPECT_EQ(server.resumed, resumedAfter);
  }
}

// A CA file replaced on disk is read again on the next connection, and
// the session verified against what it held before is not offered: with
// the file now holding another CA, the server is refused.
TEST_F(SecureConnect, ACaFileChangedOnDiskIsReadAgainAndItsSessionsForgotten) {
  EchoServer server(io, pki.serverCert, pki.serverKey, kHello);
  const std::filesystem::path trust = pki.dir / "trust-changing.pem";
  // Copies to a second name and renames it over the trust file. On POSIX a rename within one
  // directory replaces the target in one step, so the path holds either the old CA or the new one,
  // never a half-written file.
  const auto install = [&](const std::string& from) {
    const std::filesystem::path next = pki.dir / "trust-next.pem";
    std::filesystem::copy_file(from, next, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(next, trust);
  };
  install(pki.caCert);
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", server.Port(), Tls(trust.string())));
  ExpectTalk(kHello, server, true);
  S().Close();

  // The path given to Connect stays the same; only the content behind it changes, to a CA that did
  // not sign the server's certificate.
  install(pki.otherCaCert);
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", server.Port(), Tls(trust.string())));
  const SocketEvent error = OnlyError();
  EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorTls));
  EXPECT_NE(error.text.find("certificate"), std::string::npos) << error.text;
  EXPECT_EQ(server.resumed, 0);

  // Trusted again: a full handshake (the refused connection left no
  // session), verified.
  install(pki.caCert);
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", server.Port(), Tls(trust.string())));
  ExpectTalk(kHello, server, true);
  S().Close();
  EXPECT_EQ(server.resumed, 0);
}

TEST_F(SecureConnect, TlsRefusesUntrustedExpiredAndMisnamedCertificatesWithoutSendingAByte) {
  struct Case {
    const char* what;
    std::string cert, key, ca;
    const char* host;
    const char* serverName;
    std::vector<const char*> texts;
  };
  // Each case breaks one thing. The first two keep the good certificate and change the trust, the
  // third keeps the trust and uses an expired certificate, the next two present one that names
  // only elsewhere.test, and the last asks the good certificate for a name it lacks.
  const std::vector<Case> cases = {
      {"another CA", pki.serverCert, pki.serverKey, pki.otherCaCert, "127.0.0.1", "",
       {"certificate", "unable to get local issuer certificate"}},
      {"the system store", pki.serverCert, pki.serverKey, "", "127.0.0.1", "", {"certificate"}},
      {"expired", pki.expiredCert, pki.expiredKey, pki.caCert, "127.0.0.1", "", {"certificate has expired"}},
      {"wrong address", pki.otherNameCert, pki.otherNameKey, pki.caCert, "127.0.0.1", "",
       {"certificate does not name 127.0.0.1", "IP address mismatch"}},
      {"wrong name", pki.otherNameCert, pki.otherNameKey, pki.caCert, "localhost", "",
       {"certificate does not name localhost", "hostname mismatch"}},
      {"wrong name asked", pki.serverCert, pki.serverKey, pki.caCert, "127.0.0.1", "login.example",
       {"certificate does not name login.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, because the certificate is loaded when the server is
    // constructed.
    EchoServer server(io, c.cert, c.key);
    // The tap sits between client and server and keeps the raw bytes. The TLS server's received
    // holds only decrypted data, so it could not show something sent in the clear.
    Tap tap(io, server.Port());
    recorder.events.clear();
    // Called directly, not through ConnectAndWait: the SendData below must happen while the
    // connect is still pending, before the io_context runs again.
    S().Connect(c.host, tap.Port(), Tls(c.ca, c.serverName));
    // Sending before the connection is up throws and queues nothing, so the secret cannot go out
    // later by itself.
    EXPECT_THROW(S().SendData("secret password"), std::logic_error);
    ASSERT_TRUE(RunUntil(io, [&] { return recorder.Has(0, SocketEvent::kError); }, std::chrono::seconds(10)));
    const SocketEvent error = OnlyError();
    EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorTls));
    // The error names the host and port that were dialled, here the tap's port, even in the case
    // where another server name was checked.
    EXPECT_NE(error.text.find(c.host + std::string(":") + std::to_string(tap.Port())), std::string::npos) << error.text;
    for (const char* text : c.texts) EXPECT_NE(error.text.find(text), std::string::npos) << error.text;
    EXPECT_EQ(S().State(), SocketState::Error);
    // Only the handshake went out: a TLS record from the first byte on.
    ASSERT_GE(tap.FromClient().size(), 5u);
    // 0x16 is the TLS record type for handshake data, the first of the five bytes of a record
    // header.
    EXPECT_EQ(tap.FromClient()[0], '\x16');
    EXPECT_EQ(tap.FromClient().find("secret"), std::string::npos);
    EXPECT_EQ(server.received, "");
    // The client rejects the certificate before it sends its Finished message, so the handshake
    // cannot complete on the server's side either.
    EXPECT_EQ(server.handshakes, 0);
  }
}

TEST_F(SecureConnect, APlainServerOnATlsPortIsATlsFailureNotAPlainConnection) {
  // In plain mode the certificate and key arguments are not loaded. The greeting goes out right
  // after the accept, and its first byte, '*', is no TLS record type, so the client's handshake
  // fails on it.
  EchoServer plain(io, "", "", kHello, /*plain=*/true);
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", plain.Port(), Tls(pki.caCert)));
  const SocketEvent error = OnlyError();
  EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorTls));
  EXPECT_NE(error.text.find("127.0.0.1:" + std::to_string(plain.Port())), std::string::npos) << error.text;
  EXPECT_TRUE(S().PeekData().empty());  // the server's plain bytes never reach the engine
  ASSERT_FALSE(plain.received.empty());
  // The plain server records what it reads from the socket undecoded, so the first byte of the
  // client's TLS record is visible here.
  EXPECT_EQ(plain.received[0], '\x16');  // a ClientHello, nothing else
}

TEST_F(SecureConnect, AnUnreadableCaFileIsATlsError) {
  EchoServer server(io, pki.serverCert, pki.serverKey);
  // No test creates missing.pem in this directory. The failure comes as an error event, like a
  // failed handshake, not as an exception from Connect.
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", server.Port(), Tls((pki.dir / "missing.pem").string())));
  const SocketEvent error = OnlyError();
  EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorTls));
  EXPECT_NE(error.text.find("CA file"), std::string::npos) << error.text;
}

TEST_F(SecureConnect, StunnelTerminatesTlsInFrontOfAPlainServer) {
  EchoServer plain(io, "", "", kHello, /*plain=*/true);
  // Declared before the daemon, so the directory with the configuration is removed only after
  // stunnel has been stopped.
  TempDir dir;
  const std::uint16_t port = UnusedPort();
  const std::string config =
      StunnelConfig(dir.Path(), {{"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(plain.Port())}});
  // The constructor blocks until the port accepts a connection or about 5 s have passed. A program
  // that is not installed is reported by Error(), so the test stops with that text and not with an
  // unexplained refused connect.
  Daemon stunnel("stunnel4", {config}, port);
  ASSERT_EQ(stunnel.Error(), "");
  plain.received.clear();
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", port, Tls(pki.caCert)));
  ExpectTalk(kHello, plain, false);
}

// --- proxies ----------------------------------------------------------------

TEST_F(SecureConnect, Socks5ProxyWithAndWithoutPassword) {
  EchoServer plain(io, "", "", kHello, /*plain=*/true);
  const std::uint16_t open = UnusedPort();
  Daemon free(std::string("microsocks"), {"-i", "127.0.0.1", "-p", std::to_string(open)}, open);
  ASSERT_EQ(free.Error(), "");
  const std::uint16_t guarded = UnusedPort();
  // The second instance demands a user and password; the first, on its own port, takes anyone.
  // Both listen on loopback only.
  Daemon locked(std::string("microsocks"), {"-i", "127.0.0.1", "-p", std::to_string(guarded), "-u", "bob", "-P", "s3cretpw"},
                guarded);
  ASSERT_EQ(locked.Error(), "");

  // The target as an address and as a name (resolved by the proxy).
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    plain.received.clear();
    ASSERT_TRUE(ConnectAndWait(host, plain.Port(), Via(ProxyConfig::Kind::Socks5, open)));
    ExpectTalk(kHello, plain, false);
    S().Close();
  }
  plain.received.clear();
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", plain.Port(), Via(ProxyConfig::Kind::Socks5, guarded, "bob", "s3cretpw")));
  ExpectTalk(kHello, plain, false);
  S().Close();

  // The three fail at different stages: the credentials are rejected, the proxy accepts none of
  // the methods offered, and the proxy itself cannot reach the target.
  const std::vector<ProxyRefusal> refusals = {
      {"wrong password", Via(ProxyConfig::Kind::Socks5, guarded, "bob", "wr0ngpw"), plain.Port(), "refused"},
      {"no password", Via(ProxyConfig::Kind::Socks5, guarded), plain.Port(), "no acceptable authentication method"},
      {"closed target", Via(ProxyConfig::Kind::Socks5, open), UnusedPort(), "connection refused"},
  };
  ExpectRefusals(refusals, "bob", [](const ProxyRefusal& r) { return "127.0.0.1:" + std::to_string(r.target); });
}

TEST_F(SecureConnect, HttpConnectProxyWithCredentialsAndRefusals) {
  EchoServer plain(io, "", "", kHello, /*plain=*/true);
  EchoServer secure(io, pki.serverCert, pki.serverKey, kHello);
  TempDir dir;
  const std::uint16_t port = UnusedPort();
  const std::string config = (dir.Path() / "tinyproxy.conf").string();
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before tinyproxy reads it. The ConnectPort lines allow just the two servers' ports,
  // which is what makes the "port not allowed" case fail.
  std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                        << "ConnectPort " << plain.Port() << "\nConnectPort " << secure.Port()
                        << "\nBasicAuth alice s3cretpw\nLogLevel Critical\n";
  // With -d tinyproxy stays in the foreground. If it put itself in the background, the process
  // that Daemon started would exit and be taken for a failed start.
  Daemon tinyproxy("tinyproxy", {"-d", "-c", config}, port);
  ASSERT_EQ(tinyproxy.Error(), "");

  ASSERT_TRUE(ConnectAndWait("127.0.0.1", plain.Port(), Via(ProxyConfig::Kind::Http, port, "alice", "s3cretpw")));
  ExpectTalk(kHello, plain, false);
  S().Close();

  // TLS inside the tunnel, verified against the target's name.
  secure.received.clear();
  // The proxy gets localhost as the target, and the same name is checked against the certificate
  // at the far end of the tunnel.
  ASSERT_TRUE(ConnectAndWait("localhost", secure.Port(),
                             Via(ProxyConfig::Kind::Http, port, "alice", "s3cretpw", Tls(pki.caCert))));
  ExpectTalk(kHello, secure, true);
  S().Close();

  // Missing credentials are answered with 407 and wrong ones with 401. For the forbidden port only
  // the start of the status line is checked, so the proxy's choice of code does not matter.
  const std::vector<ProxyRefusal> refusals = {
      {"no credentials", Via(ProxyConfig::Kind::Http, port), plain.Port(), "407"},
      {"wrong password", Via(ProxyConfig::Kind::Http, port, "alice", "wr0ngpw"), plain.Port(), "401 Unauthorized"},
      {"port not allowed", Via(ProxyConfig::Kind::Http, port, "alice", "s3cretpw"), UnusedPort(), "HTTP proxy: HTTP/1."},
  };
  ExpectRefusals(refusals, "alice", [&](const ProxyRefusal&) { return "HTTP proxy 127.0.0.1:" + std::to_string(port); });
}

TEST_F(SecureConnect, TlsInsideASocks5Tunnel) {
  EchoServer secure(io, pki.serverCert, pki.serverKey, kHello);
  const std::uint16_t port = UnusedPort();
  Daemon microsocks(std::string("microsocks"), {"-i", "127.0.0.1", "-p", std::to_string(port)}, port);
  ASSERT_EQ(microsocks.Error(), "");
  // The empty user and password only fill the places before the TLS options.
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", secure.Port(), Via(ProxyConfig::Kind::Socks5, port, {}, {}, Tls(pki.caCert))));
  ExpectTalk(kHello, secure, true);
  S().Close();
  // The name is still checked inside the tunnel.
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", secure.Port(),
                             Via(ProxyConfig::Kind::Socks5, port, {}, {}, Tls(pki.caCert, "elsewhere.test"))));
  // The tunnel itself was set up, so the failure counts as a TLS error, not a proxy error.
  EXPECT_EQ(OnlyError().a, static_cast<std::size_t>(kSocketErrorTls));
}

TEST_F(SecureConnect, AProxyThatIsNotOneOrCutsTheLineIsAProxyError) {
  // A server that answers a proxy request with its own greeting, and one
  // that hangs up at once.
  EchoServer talker(io, "", "", kHello, /*plain=*/true);
  for (auto kind : {ProxyConfig::Kind::Socks5, ProxyConfig::Kind::Http}) {
    // Nothing needs to listen on port 80: the talker stands in for the proxy and never forwards.
    // Its greeting starts with '*', which is neither the SOCKS version byte 5 nor the start of an
    // HTTP status line.
    ASSERT_TRUE(ConnectAndWait("127.0.0.1", 80, Via(kind, talker.Port())));
    const SocketEvent error = OnlyError();
    EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorProxy));
    // Only the words shared by both proxy kinds are checked, so one line serves the loop.
    EXPECT_NE(error.text.find("not a"), std::string::npos) << error.text;
  }
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", 80, Via(ProxyConfig::Kind::Socks5, UnusedPort())));
  const SocketEvent down = OnlyError();
  // A proxy that cannot be reached has the number of a refused connect, not the proxy number; only
  // the text says that the proxy was meant.
  EXPECT_EQ(down.a, static_cast<std::size_t>(kSocketErrorRefused));
  EXPECT_NE(down.text.find("proxy"), std::string::npos) << down.text;
}

// --- failures with a kind -----------------------------------------------------

TEST_F(SecureConnect, RefusedUnresolvableAndSilentConnectsHaveTheirNumbers) {
  const std::uint16_t closed = UnusedPort();
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", closed, {}));
  SocketEvent error = OnlyError();
  EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorRefused));
  EXPECT_NE(error.text.find("127.0.0.1:" + std::to_string(closed)), std::string::npos) << error.text;
  EXPECT_NE(error.text.find("refused"), std::string::npos) << error.text;

  // The .invalid domain is reserved and never resolves, so the lookup fails whatever network the
  // test runs on.
  ASSERT_TRUE(ConnectAndWait("no-such-host.invalid", 5190, {}));
  error = OnlyError();
  EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorHostNotFound));
  EXPECT_NE(error.text.find("no-such-host.invalid:5190"), std::string::npos) << error.text;
  EXPECT_NE(error.text.find("not found"), std::string::npos) << error.text;

  // A listener whose backlog is full drops the SYN: the TCP connect gets no
  // answer.
  tcp::acceptor full(io);
  full.open(tcp::v4());
  full.bind({asio::ip::address_v4::loopback(), 0});
  // The smallest backlog, and nothing ever accepts from it, so a few waiting connections fill it.
  full.listen(0);
  // A list does not move its elements as it grows, so earlier sockets stay where they are while
  // their connects are pending.
  std::list<tcp::socket> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.emplace_back(io);
    fillers.back().async_connect(full.local_endpoint(), [](const boost::system::error_code&) {});
  }
  // The condition is never true, so the context runs for the full 200 ms and the fillers occupy
  // the backlog before the measured connect starts.
  RunUntil(io, [] { return false; }, std::chrono::milliseconds(200));
  ConnectOptions quick;
  quick.connectTimeout = std::chrono::milliseconds(400);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", full.local_endpoint().port(), quick));
  error = OnlyError();
  EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorTimedOut)) << error.text;
  EXPECT_NE(error.text.find("no answer within 400 ms"), std::string::npos) << error.text;
  // Guards against an early failure that merely carries the right number; 350 instead of 400 ms
  // leaves some slack for timer precision.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));

  // A server that takes the connection and never answers the TLS hello.
  tcp::acceptor mute(io, {asio::ip::address_v4::loopback(), 0});
  // Keeps the accepted connection open and unread. TCP is up, so the time-out that follows shows
  // that connectTimeout covers the TLS handshake too.
  tcp::socket taken(io);
  mute.async_accept(taken, [](const boost::system::error_code&) {});
  ConnectOptions tls = Tls(TestPki::Get().caCert);
  tls.connectTimeout = std::chrono::seconds(1);
  ASSERT_TRUE(ConnectAndWait("127.0.0.1", mute.local_endpoint().port(), tls));
  error = OnlyError();
  EXPECT_EQ(error.a, static_cast<std::size_t>(kSocketErrorTimedOut)) << error.text;
  EXPECT_NE(error.text.find("no answer within 1 s"), std::string::npos) << error.text;
  // Nothing of the failed connect is reported afterwards.
  RunUntil(io, [] { return false; }, std::chrono::milliseconds(100));
  // ConnectAndWait cleared the recorder before this last connect, so the one event left is its
  // error; a late kConnect or a second error would make it two.
  EXPECT_EQ(recorder.Of(0).size(), 1u);
}

TEST(KeepAlive, SetsIdleIntervalAndProbesOrTurnsItOff) {
  asio::io_context io;
  tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  tcp::socket socket(io);
  // The blocking connect returns although nobody calls accept, because the kernel completes the
  // handshake for a listening socket.
  socket.connect(acceptor.local_endpoint());
  const auto get = [&](int level, int name) {
    // Starts at -1 so that a failed getsockopt is not mistaken for an option that is off.
    int value = -1;
    socklen_t size = sizeof value;
    ::getsockopt(socket.native_handle(), level, name, &value, &size);
    return value;
  };
  boost::system::error_code ec;
  net::SetKeepAlive(socket, 45, ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), 45);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), kKeepAliveIntervalSeconds);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), kKeepAliveProbes);
  net::SetKeepAlive(socket, 0, ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 0);
}

TEST(MemoryConnectOptions, AreRecordedPerIndexAndDefaultWithoutOptions) {
  auto array = MakeMemorySocketArray();
  ConnectOptions options = Tls("/etc/ca.pem", "login.example");
  options.proxy = ParseProxyUrl("socks5://u:p@10.0.0.1:1080");
  options.keepAliveSeconds = 60;
  options.connectTimeout = std::chrono::seconds(5);
  array->At(0)->Connect("login.example", 443, options);
  // Index 1 connects without options after index 0 had a full set, so the comparison with a
  // default ConnectOptions also shows that nothing carried over between indexes.
  array->At(1)->Connect("bos.example", 5190);
  EXPECT_EQ(array->ConnectedOptions(0), options);
  EXPECT_EQ(array->ConnectedOptions(1), ConnectOptions{});
  EXPECT_EQ(array->ConnectedHost(0), "login.example");
  EXPECT_EQ(array->ConnectedPort(0), 443);
}

}  // namespace
}  // namespace tolvane::test
