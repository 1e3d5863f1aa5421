/*
 * Runs the test server on an io_context until a signal or the end of standard input. RunServe
 * copies the options over, starts the server, prints where it listens and then blocks in io.run.
 * Both ways of ending run the same stop function on the thread inside io.run, so the server is not
 * touched from the input thread.
 */
#include "apps/serve.hpp"

#include "apps/buddy_groups.hpp"
#include "apps/exit_codes.hpp"
#include "apps/line_reader.hpp"
#include "apps/output.hpp"

#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <unistd.h>

namespace tolvane::app {

std::vector<AccountSpec> DefaultAccounts() { return {{"alice", "secret1"}, {"bob", "secret2"}}; }

int RunServe(const ServeOptions& options) {
  testserver::ServerOptions serverOptions;
  serverOptions.address = options.listen.host;
  serverOptions.authPort = options.listen.port;
  serverOptions.rendezvousRelay = options.relayByteForByte ? testserver::RendezvousRelay::ByteForByte
                                                           : testserver::RendezvousRelay::RewriteAddress;
  serverOptions.tlsCert = options.tlsCert;
  serverOptions.tlsKey = options.tlsKey;
  serverOptions.advertisedAddress = options.advertisedAddress;
  const auto accounts = options.accounts.empty() ? DefaultAccounts() : options.accounts;
  std::string names;
  for (const auto& a : accounts) {
    serverOptions.accounts.push_back({a.name, a.password, NameKey(a.name) + "@example.com"});
    names += (names.empty() ? "" : ", ") + a.name;
  }

  boost::asio::io_context io;
  testserver::Server server(io, serverOptions);
  try {
    server.Start();
  } catch (const std::exception& e) {
    PrintNote("cannot listen on " + FormatEndpoint(options.listen.host, options.listen.port) + ": " + e.what());
    return kExitFailure;
  }
  // Read back from the server, as a requested port 0 becomes whichever free port it bound.
  PrintLine("Listening\t" + FormatEndpoint(server.Address(), server.AuthPort()));
  if (!options.advertisedAddress.empty()) {
    // What a terminator at the advertised host must forward, port for port.
    std::string ports;
    for (const std::uint16_t port : server.ListenerPorts()) ports += (ports.empty() ? "" : " ") + std::to_string(port);
    PrintLine("Advertised\t" + options.advertisedAddress + "\t" + ports);
  }
  PrintNote("serving the accounts " + names + "; stop with Ctrl-C or by closing standard input");

  auto stop = [&] {
    server.Stop();
    io.stop();
  };
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) stop();
  });
  LineReader input;
  // Every line is consumed unread: without that the reader would pause at its bound of 64 lines
  // and never reach the end of input. onEnd runs on the reader's thread, hence the post.
  input.Start(
      STDIN_FILENO, [&input](std::string) { input.Consumed(); }, [&] { boost::asio::post(io, stop); });
  io.run();
  // Needed after a signal, when the reader may still be waiting for input.
  input.Stop();
  return kExitOk;
}

}  // namespace tolvane::app
