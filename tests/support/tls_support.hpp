// What the TLS and proxy tests need around the socket under test:
// certificates made at run time with OpenSSL (support/test_pki.hpp), a TLS
// echo server, a tap that records the raw bytes a client sends, and real
// daemons (stunnel, microsocks, tinyproxy) run as child processes on
// 127.0.0.1.
#pragma once

#include "net/asio_test_support.hpp"
#include "support/test_pki.hpp"

#include <boost/asio/ssl.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

// A TLS server on 127.0.0.1 that echoes what it receives, after sending
// greeting once the handshake is done; it serves one connection after the
// other.  plain: no TLS at all (a plain server on a port a client takes
// for TLS).  received: the decrypted (or, plain, raw) bytes.
class EchoServer {
 public:
  EchoServer(boost::asio::io_context& io, const std::string& cert, const std::string& key,
             std::string greeting = {}, bool plain = false);
  ~EchoServer();
  std::uint16_t Port() const;
  std::string received;
  int handshakes = 0;
  int failedHandshakes = 0;
  int resumed = 0;     // handshakes that resumed an earlier session
  std::string cipher;  // of the last handshake
  std::string group;   // its key exchange group ("x25519", "secp384r1", ...)

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Accepts connections on 127.0.0.1 and relays each to 127.0.0.1:target,
// recording every byte the client sent.
class Tap {
 public:
  Tap(boost::asio::io_context& io, std::uint16_t target);
  ~Tap();
  std::uint16_t Port() const;
  const std::string& FromClient() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A program from the system run in the background until destroyed.
// Construct and then check Error(): empty when the program runs and its
// port (on host, an IPv4 loopback address) accepts connections; otherwise
// what went wrong (missing program, exit, no port within 5 s).
class Daemon {
 public:
  Daemon(const std::string& program, const std::vector<std::string>& args, std::uint16_t port,
         const std::string& host = "127.0.0.1");
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  const std::string& Error() const { return error_; }

 private:
  int pid_ = -1;
  std::string error_;
};

// A stunnel configuration in dir (foreground, no pid file): TLS accepted at
// each route's first "host:port" and forwarded in the clear to its second,
// with the test PKI's server certificate and key.  Its path.
std::string StunnelConfig(const std::filesystem::path& dir,
                          const std::vector<std::pair<std::string, std::string>>& routes);

// The program's full path from PATH (and /usr/sbin), or empty.
std::string FindProgram(const std::string& name);

}  // namespace tolvane::test
