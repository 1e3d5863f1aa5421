// `tolvane serve --tls-cert FILE --tls-key FILE`: the program's loopback
// server on TLS, reached by the engine's sockets with the certificate
// verified.
#include "apps/child_process.hpp"
#include "net/asio_test_support.hpp"
#include "net/socket_recorder.hpp"
#include "support/tls_support.hpp"

#include <tolvane/sockets.hpp>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvane::testing
