// tolvane-server: the loopback OSCAR server on its own.
//
//   tolvane-server [--address A] [--port P] [--motd] [--relay-byte-for-byte]
//                  [--rate-limits | --no-rate-limits] [--rate-scale N] [--login-limit N]
//                  [--account name:password[:email]]... [--tls-cert FILE --tls-key FILE [--tls-name NAME]]
//                  [--advertised-address HOST]
//
// Rate limits are on unless --no-rate-limits; --rate-scale divides every
// class's levels (100: a hundred times faster); --login-limit refuses the
// sign-on attempts of an address past N a minute (the newest servers: 10).
// With --tls-cert and --tls-key every listener serves TLS (PEM files);
// --tls-name is the certificate name SSL redirects carry (default: the
// address).  --advertised-address names HOST instead of --address in the
// sign-on replies and redirects: a TLS terminator (stunnel) there forwards
// each listener's port to the same port of --address.
//
// Prints the authorization address as clients reach it ("host:port",
// "[v6]:port"); with --advertised-address a second line "listeners PORT..."
// (authorization, BOS, then the services) for the terminator.  Then serves
// until SIGINT or SIGTERM.  Without --account it knows alice/secret1 and bob/secret2.
#include "testserver/server.hpp"
#include "testserver/world.hpp"

#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int Usage() {
  std::fputs(
      "usage: tolvane-server [--address A] [--port P] [--motd] [--relay-byte-for-byte] "
      "[--rate-limits | --no-rate-limits] [--rate-scale N] [--login-limit N] "
      "[--account name:password[:email]]... [--tls-cert FILE --tls-key FILE [--tls-name NAME]] "
      "[--advertised-address HOST]\n",
      stderr);
  return 2;
}

// Splits at the first two colons, so the password can't hold one but the email can. "bob:pw"
// leaves the email as it was, "bob:" gives an empty password, and ":pw" or a text without a colon
// is refused before account is touched.
bool ParseAccount(const std::string& text, tolvane::testserver::Account& account) {
  const auto first = text.find(':');
  if (first == std::string::npos || first == 0) return false;
  account.name = text.substr(0, first);
  const auto second = text.find(':', first + 1);
  // For "bob:pw:b@x" the colons are at 3 and 6, so the password is 6 - 3 - 1 = 2 characters long.
  // Without a second colon it runs to the end.
  account.password = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                         : second - first - 1);
  if (second != std::string::npos) account.email = text.substr(second + 1);
  return true;
}

// HOST or [IPV6] (brackets dropped); false for a HOST:PORT or nothing.
bool ParseHost(std::string text, std::string& host) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  const auto colon = text.find(':');
  const bool oneColon = colon != std::string::npos && text.find(':', colon + 1) == std::string::npos;
  if (text.empty() || oneColon || text.find_first_of(" \t[]/") != std::string::npos) return false;
  host = text;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tolvane::testserver::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--address" && hasValue) {
      options.address = argv[++i];
    } else if (arg == "--port" && hasValue) {
      const long port = std::strtol(argv[++i], nullptr, 10);
      if (port < 0 || port > 65535) return Usage();
      options.authPort = static_cast<std::uint16_t>(port);
    } else if (arg == "--relay-byte-for-byte") {
      options.rendezvousRelay = tolvane::testserver::RendezvousRelay::ByteForByte;
    } else if (arg == "--motd") {
      options.sendMotd = true;
    } else if (arg == "--no-rate-limits") {
      options.enforceRates = false;
    } else if (arg == "--rate-limits") {
      options.enforceRates = true;
    } else if (arg == "--rate-scale" && hasValue) {
      const long scale = std::strtol(argv[++i], nullptr, 10);
      if (scale < 1 || scale > 1000) return Usage();
      options.rateScale = static_cast<std::uint32_t>(scale);
    } else if (arg == "--login-limit" && hasValue) {
      const long limit = std::strtol(argv[++i], nullptr, 10);
      if (limit < 0 || limit > 100000) return Usage();
      options.loginsPerMinute = static_cast<std::size_t>(limit);
    } else if (arg == "--tls-cert" && hasValue) {
      options.tlsCert = argv[++i];
    } else if (arg == "--tls-key" && hasValue) {
      options.tlsKey = argv[++i];
    } else if (arg == "--tls-name" && hasValue) {
      options.tlsName = argv[++i];
    } else if (arg == "--advertised-address" && hasValue) {
      if (!ParseHost(argv[++i], options.advertisedAddress)) return Usage();
    } else if (arg == "--account" && hasValue) {
      tolvane::testserver::Account account;
      if (!ParseAccount(argv[++i], account)) return Usage();
      options.accounts.push_back(account);
    } else {
      return Usage();
    }
  }
  if (options.tlsCert.empty() != options.tlsKey.empty()) return Usage();
  if (options.accounts.empty()) {
    options.accounts = {{"alice", "secret1", "alice@example.com"}, {"bob", "secret2", "bob@example.com"}};
  }
  try {
    boost::asio::io_context io;
    tolvane::testserver::Server server(io, options);
    server.Start();
    std::cout << server.GetWorld().HostText() << ":" << server.AuthPort() << std::endl;
    if (!options.advertisedAddress.empty()) {
      std::cout << "listeners";
      for (const std::uint16_t port : server.ListenerPorts()) std::cout << " " << port;
      std::cout << std::endl;
    }

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
      server.Stop();
      io.stop();
    });
    io.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane-server: %s\n", e.what());
    return 1;
  }
  return 0;
}
