// The loopback OSCAR server: an authorization listener, a main service (BOS)
// listener and one listener per registered service family, all on one
// io_context.  It behaves like a real OSCAR server (its own SNAC layouts,
// TLV orders, cookies and ports), so tests built on it catch what a real
// server would.
//
// Not thread-safe: call every method on the thread that runs the io_context
// (ServerThread::Run does that for a server on a thread of its own).
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::testserver {

struct Account {
  std::string name;  // as registered (formatted); sign-on compares normalized
  std::string password;
  std::string email;
};

// How rendezvous blocks are relayed, as the two releases of today's
// servers do it.
enum class RendezvousRelay {
  // Older releases: a proposal (type 0) that carries TLV 0x0003 gets it
  // rewritten to the address the server saw, and TLV 0x0004 with the same
  // address appended.
  RewriteAddress,
  // The newest releases: the block goes on byte for byte.
  ByteForByte,
};

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t authPort = 0;  // 0 = a free port
  std::vector<Account> accounts;
  bool sendMotd = false;  // real servers send none
  // The rate classes of 01,07 enforced (01,0A notices, SNACs dropped over
  // the limit, the connection closed past it).  Off for benchmarks and for
  // tests that send faster than a client may.
  bool enforceRates = true;
  // The level parameters of every rate class divided by this (see
  // World::RateScale): 100 runs the newest server's classes a hundred times
  // faster, for benchmarks.  1: the real values.
  std::uint32_t rateScale = 1;
  // Sign-on attempts allowed per address and minute; the next is refused
  // with error 0x001D as the newest servers do past ten.  0 (the default):
  // no limit, for the tests and benchmarks that sign on many users from
  // 127.0.0.1.
  std::size_t loginsPerMinute = 0;
  // Bytes one connection may have queued for its client; past it the
  // connection is closed.  0: no limit.
  std::size_t maxQueuedBytes = 4u << 20;
  // Time a connection has to sign on (present a valid cookie, or for an
  // authorization connection to be answered and closed).  0: no limit.
  std::chrono::milliseconds signOnTimeLimit{30000};
  // How long a cookie can be redeemed.
  std::chrono::milliseconds cookieLifetime{60000};
  // The clock of cookie lifetimes and rates; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock = {};
  RendezvousRelay rendezvousRelay = RendezvousRelay::RewriteAddress;
  // TLS on every listener (authorization, BOS, services) when both are
  // given: PEM files of the certificate (chain) and its key.  tlsName is
  // the certificate name the SSL redirects carry (TLV 0x008D); empty: the
  // address.
  std::string tlsCert = {};
  std::string tlsKey = {};
  std::string tlsName = {};
  // The address the sign-on replies and redirects name instead of address:
  // where a TLS terminator (stunnel) listens on the same ports, in front of
  // the plain listeners.  Empty: address.
  std::string advertisedAddress = {};
};

// What one TLS connection's handshake settled, as the server saw it.
struct TlsSummary {
  std::string cipher;   // "TLS_AES_128_GCM_SHA256"; empty: no TLS connection
  std::string group;    // the key exchange group ("x25519")
  std::string keyType;  // the server key that signed it ("ECDSA P-256", "RSA-2048")
  bool resumed = false;  // a session the client offered was taken (no certificate sent)
};

class World;
class Registry;

class Server {
 public:
  Server(boost::asio::io_context& io, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the auth listener, the BOS listener and one listener per service
  // family registered at that moment, and starts accepting.  Throws when a
  // listener cannot bind or the TLS certificate or key cannot be used.
  void Start();
  // Closes every listener and connection at once (output still queued is
  // dropped); the users are signed off when it returns.
  void Stop();

  std::string Address() const;
  std::uint16_t AuthPort() const;
  std::uint16_t BosPort() const;
  // The listener port of a service family; 0 when it has none.
  std::uint16_t ServicePort(std::uint16_t family) const;
  // Every listener's port: authorization, BOS, then the services.
  std::vector<std::uint16_t> ListenerPorts() const;
  // The cipher suite of an open connection that has completed its TLS
  // handshake; empty when there is none.
  std::string TlsCipher() const { return Tls().cipher; }
  // All of what that connection's handshake settled (once a client's
  // authorization connection has closed, its main connection's).
  TlsSummary Tls() const;
  // TLS handshakes completed since Start, and how many of them resumed a
  // session.
  struct TlsCounts {
    long handshakes = 0;
    long resumed = 0;
  };
  TlsCounts TlsHandshakes() const;

  void AddAccount(Account account);
  // Signed on to BOS and past the client's 01,02.
  bool IsOnline(const std::string& name) const;
  void SendRateChange(const std::string& name, std::uint16_t code);    // 01,0A
  void SendWarningLevel(const std::string& name, std::uint16_t level);  // 01,10

  // Seeds an account's stored list as a client would have built it: the
  // group is created (with the master group) when missing.
  void AddStoredBuddy(const std::string& owner, const std::string& group,
                      const std::string& buddy);
  void AddStoredBlock(const std::string& owner, const std::string& blocked);

  // Extension points: the shared state and the handler registry (see
  // registry.hpp and README.md).  Register service families before Start.
  World& GetWorld();
  Registry& Handlers();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A Server on its own io_context in a background thread (tests, demo).
class ServerThread {
 public:
  explicit ServerThread(ServerOptions options = {});
  // Like above, with fn run on the server thread before Start (to register
  // extra handlers or service families on this instance).
  ServerThread(ServerOptions options, std::function<void(Server&)> beforeStart);
  ~ServerThread();  // stops and joins
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  std::string Address() const;
  std::uint16_t AuthPort() const;
  // Runs fn on the server thread and waits for it.
  void Run(std::function<void(Server&)> fn);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::testserver
