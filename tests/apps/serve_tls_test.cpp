// `tolvane serve --tls-cert FILE --tls-key FILE`: the program's loopback
// server on TLS, reached by the engine's sockets with the certificate
// verified; `tolvane chat --tls --ca-file --tls-name --proxy` signing on
// over TLS and through a proxy, its refusals told, and a proxy's password
// printed nowhere; `tolvane serve` and `tolvane-server` behind a TLS
// terminator at the address they advertise.
#include "apps/child_process.hpp"
#include "apps/program_rig.hpp"
#include "net/asio_test_support.hpp"
#include "net/socket_recorder.hpp"
#include "support/e2e_session.hpp"
#include "support/tls_support.hpp"

#include <tolvane/sockets.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(ServeProgram, ServesTlsWithTheGivenCertificate) {
  const auto& pki = test::TestPki::Get();
  ChildProcess serve(TOLVANE_PROGRAM, {"serve", "--listen", "127.0.0.1:0", "--tls-cert", pki.serverCert,
                                       "--tls-key", pki.serverKey});
  ASSERT_TRUE(serve.ReadUntil("Listening\t127.0.0.1:", 10s)) << serve.Stderr();
  const std::string listening = serve.Lines().back();
  const int port = std::stoi(listening.substr(listening.rfind(':') + 1));

  boost::asio::io_context io;
  test::SocketRecorder recorder;
  auto array = MakeAsioSocketArray(io);
  array->SetListener(&recorder);
  ConnectOptions options;
  options.tls = true;
  options.caFile = pki.caCert;
  Socket& s = *array->At(0);
  s.Connect("127.0.0.1", static_cast<std::uint16_t>(port), options);
  ASSERT_TRUE(test::RunUntil(io, [&] { return s.PeekData().size() >= 10; }, 10s))
      << ::testing::PrintToString(recorder.events);
  EXPECT_EQ(s.GetData().substr(4), std::string("\x00\x04\x00\x00\x00\x01", 6));

  // A plain connect to the same port is no OSCAR connection.
  Socket& plain = *array->At(1);
  plain.Connect("127.0.0.1", static_cast<std::uint16_t>(port));
  ASSERT_TRUE(test::RunUntil(io, [&] { return recorder.Has(1, test::SocketEvent::kConnect); }, 10s));
  test::RunUntil(io, [] { return false; }, 300ms);
  EXPECT_TRUE(plain.PeekData().empty());

  serve.CloseInput();
  EXPECT_EQ(serve.WaitExit(10s), 0) << serve.Stderr();
}

TEST(ServeProgram, TlsCertificateWithoutKeyIsAUsageError) {
  ChildProcess serve(TOLVANE_PROGRAM, {"serve", "--listen", "127.0.0.1:0", "--tls-cert", "x.pem"});
  const auto status = serve.WaitExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(serve.Stderr().find("--tls-key"), std::string::npos) << serve.Stderr();
}

// Both programs with --advertised-address 127.0.0.2: they listen on
// 127.0.0.1 and print the ports a terminator must forward; stunnel on
// 127.0.0.2 forwards each of them, and an engine that signs on there over
// TLS follows the sign-on reply and every redirect to 127.0.0.2 (nothing
// listens on 127.0.0.2 but stunnel, so a redirect naming 127.0.0.1 would
// bypass it in the clear and fail the TLS handshake).
TEST(ServeProgram, RepliesAndRedirectsNameTheAdvertisedAddress) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string portsLine;  // the start of the line that lists the ports
  };
  const std::vector<Case> cases = {
      {"tolvane serve", TOLVANE_PROGRAM,
       {"serve", "--listen", "127.0.0.1:0", "--advertised-address", "127.0.0.2"}, "Advertised\t127.0.0.2\t"},
      {"tolvane-server", TOLVANE_SERVER_PROGRAM,
       {"--address", "127.0.0.1", "--port", "0", "--advertised-address", "127.0.0.2"}, "listeners "},
  };
  const auto& pki = test::TestPki::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess server(c.program, c.args);
    ASSERT_TRUE(server.ReadUntil(c.portsLine, 10s)) << server.Stderr();
    std::istringstream listed(server.Lines().back().substr(c.portsLine.size()));
    std::vector<std::uint16_t> ports;
    for (unsigned port = 0; listed >> port;) ports.push_back(static_cast<std::uint16_t>(port));
    ASSERT_GE(ports.size(), 3u) << server.Lines().back();  // authorization, BOS and the services

    test::TempDir dir;
    std::vector<std::pair<std::string, std::string>> routes;
    for (const std::uint16_t port : ports)
      routes.emplace_back("127.0.0.2:" + std::to_string(port), "127.0.0.1:" + std::to_string(port));
    test::Daemon terminator("stunnel4", {test::StunnelConfig(dir.Path(), routes)}, ports.front(), "127.0.0.2");
    ASSERT_EQ(terminator.Error(), "");

    boost::asio::io_context io;
    E2eUser alice(io);
    alice.engine.Settings().tls = true;
    alice.engine.Settings().tlsCaFile = pki.caCert;
    alice.engine.Settings().tlsServerName = "localhost";
    alice.engine.Login("alice", "secret1", "127.0.0.2", ports.front());
    ASSERT_TRUE(test::RunUntil(io, [&] { return alice.Saw("LoggedIn\talice"); }, 10s)) << alice.Dump();
    // A service connection, through its redirect (01,05).
    alice.engine.JoinChat("Terminated", 4);
    EXPECT_TRUE(test::RunUntil(io, [&] { return alice.SawPrefix("ChatJoined\tTerminated"); }, 10s)) << alice.Dump();
    EXPECT_FALSE(alice.SawPrefix("Error\t")) << alice.Dump();
    alice.engine.LogOff();
    server.CloseInput();
  }
}

TEST(ServeProgram, AdvertisedAddressIsAHostAlone) {
  ChildProcess serve(TOLVANE_PROGRAM, {"serve", "--listen", "127.0.0.1:0", "--advertised-address", "127.0.0.2:5190"});
  EXPECT_EQ(serve.WaitExit(10s), 2) << serve.Stderr();
  EXPECT_NE(serve.Stderr().find("port"), std::string::npos) << serve.Stderr();
  ChildProcess server(TOLVANE_SERVER_PROGRAM, {"--port", "0", "--advertised-address", "127.0.0.2:5190"});
  EXPECT_EQ(server.WaitExit(10s), 2) << server.Stderr();
}

testserver::ServerOptions TlsAccounts() {
  testserver::ServerOptions options = TwoAccounts();
  options.tlsCert = test::TestPki::Get().serverCert;
  options.tlsKey = test::TestPki::Get().serverKey;
  return options;
}

TEST(ChatProgram, SignsOnOverTlsAndTellsWhyACertificateIsRefused) {
  using ::testing::HasSubstr;
  testserver::ServerThread server(TlsAccounts());
  const std::string ca = test::TestPki::Get().caCert;
  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice", {"--md5", "--tls", "--ca-file", ca}),
                     {{"TOLVANE_PASSWORD", "Wonder1and"}});
  alice.Write("/waitfor LoggedIn\n/quit\n");
  ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", kLineTimeout)) << alice.Stderr();
  EXPECT_EQ(alice.WaitExit(kExitTimeout), 0) << alice.Stderr();

  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a name the certificate lacks", {"--tls", "--ca-file", ca, "--tls-name", "elsewhere.test"},
       "certificate does not name elsewhere.test"},
      {"another CA", {"--tls", "--ca-file", test::TestPki::Get().otherCaCert}, "certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess refused(TOLVANE_PROGRAM, ChatArgs(server, "alice", c.options), {{"TOLVANE_PASSWORD", "Wonder1and"}});
    refused.Write("/msg bob never sent\n");
    EXPECT_EQ(refused.WaitExit(kExitTimeout), 1) << refused.Stderr();
    EXPECT_THAT(refused.Stderr(), HasSubstr(c.text));
    EXPECT_THAT(refused.AllOutput(), ::testing::Not(HasSubstr("LoggedIn")));
  }
}

TEST(ChatProgram, SignsOnThroughAProxyAndNeverPrintsItsPassword) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  testserver::ServerThread server(TwoAccounts());
  const std::uint16_t port = test::UnusedPort();
  test::Daemon microsocks("microsocks", {"-i", "127.0.0.1", "-p", std::to_string(port), "-u", "eve", "-P", "s3cretpw"},
                          port);
  ASSERT_EQ(microsocks.Error(), "");
  const std::string proxy = "127.0.0.1:" + std::to_string(port);
  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice", {"--proxy", "socks5://eve:s3cretpw@" + proxy}),
                     {{"TOLVANE_PASSWORD", "Wonder1and"}});
  alice.Write("/waitfor LoggedIn\n/quit\n");
  ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", kLineTimeout)) << alice.Stderr();
  EXPECT_EQ(alice.WaitExit(kExitTimeout), 0) << alice.Stderr();
  EXPECT_THAT(alice.AllOutput() + alice.Stderr(), Not(HasSubstr("s3cretpw")));

  // Refused by the proxy: the proxy's answer, not the password.
  ChildProcess refused(TOLVANE_PROGRAM,
                       ChatArgs(server, "alice", {"--verbose", "--proxy", "socks5://eve:wr0ngpw@" + proxy}),
                       {{"TOLVANE_PASSWORD", "Wonder1and"}});
  EXPECT_EQ(refused.WaitExit(kExitTimeout), 1) << refused.Stderr();
  EXPECT_THAT(refused.Stderr(), HasSubstr("refused"));
  EXPECT_THAT(refused.Stderr(), HasSubstr(proxy));
  EXPECT_THAT(refused.AllOutput(), HasSubstr("LoginError\t1004"));
  EXPECT_THAT(refused.AllOutput() + refused.Stderr(), Not(HasSubstr("wr0ngpw")));

  // A URL that is none, or options the parser did not expect: usage errors
  // that mask the credentials.
  for (const std::vector<std::string>& args :
       {ChatArgs(server, "alice", {"--proxy", "socks5://eve:s3cretpw@" + std::string("nohost")}),
        std::vector<std::string>{"--proxy", "socks5://eve:s3cretpw@" + proxy, "chat", "--server", proxy, "--user", "a"}}) {
    ChildProcess usage(TOLVANE_PROGRAM, args, {{"TOLVANE_PASSWORD", "Wonder1and"}});
    EXPECT_EQ(usage.WaitExit(kExitTimeout), 2) << usage.Stderr();
    EXPECT_THAT(usage.Stderr(), HasSubstr("--proxy"));
    EXPECT_THAT(usage.AllOutput() + usage.Stderr(), Not(HasSubstr("s3cretpw")));
  }
}

}  // namespace
}  // namespace tolvane::testing
