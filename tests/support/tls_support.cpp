/*
 * Provides the peers a TLS client under test talks to: an echo server and a recording relay driven
 * by Asio callbacks, and system programs run as child processes. Server and relay keep their state
 * in a shared Impl that every pending callback holds, so the outer object may go while operations
 * are still queued; its destructor marks the Impl as finished and closes the acceptor. The caller
 * owns the io_context and must run it for anything to move. Daemon takes no io_context: its
 * constructor blocks until the child's port answers, the child exits or the time is up.
 */
#include "support/tls_support.hpp"


#include <csignal>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tolvane::test {

namespace asio = boost::asio;
using asio::ip::tcp;
namespace fs = std::filesystem;

// --- the echo server ----------------------------------------------------------

struct EchoServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, EchoServer& owner) : io(io), owner(&owner), acceptor(io, {asio::ip::address_v4::loopback(), 0}),
                                                   context(asio::ssl::context::tls_server) {}

  // tls only refers to socket, so socket must be declared, and so built, first. A plain session
  // uses socket directly and leaves tls idle.
  struct Session {
    explicit Session(tcp::socket s, asio::ssl::context& c) : socket(std::move(s)), tls(socket, c) {}
    tcp::socket socket;
    asio::ssl::stream<tcp::socket&> tls;
    char buffer[16384];
    std::deque<std::string> out;
  };

  void Accept() {
    acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& ec, tcp::socket s) {
      if (ec || self->owner == nullptr) return;
      auto session = std::make_shared<Session>(std::move(s), self->context);
      if (self->plain) {
        self->Started(session);
      } else {
        session->tls.async_handshake(asio::ssl::stream_base::server,
                                     [self, session](const boost::system::error_code& hec) {
                                       if (self->owner == nullptr) return;
                                       if (hec) {
                                         ++self->owner->failedHandshakes;
                                         return;
                                       }
                                       ++self->owner->handshakes;
                                       SSL* ssl = session->tls.native_handle();
                                       self->owner->cipher = SSL_get_cipher_name(ssl);
                                       if (SSL_session_reused(ssl) == 1) ++self->owner->resumed;
                                       // The name can be null for a group OpenSSL does not know,
                                       // and a std::string must not be assigned a null pointer.
                                       const char* group = SSL_group_to_name(ssl, SSL_get_negotiated_group(ssl));
                                       self->owner->group = group != nullptr ? group : "";
                                       self->Started(session);
                                     });
      }
      self->Accept();
    });
  }

  void Started(const std::shared_ptr<Session>& session) {
    if (!greeting.empty()) Send(session, greeting);
    Read(session);
  }

  // Keeps one read going per session. A TLS session echoes what came; a plain one only records it.
  void Read(const std::shared_ptr<Session>& session) {
    auto handler = [self = shared_from_this(), session](const boost::system::error_code& ec, std::size_t n) {
      if (self->owner == nullptr) return;
      // Comes before the look at ec so that bytes delivered along with an error are still
      // recorded; n is 0 when there are none.
      self->owner->received.append(session->buffer, n);
      if (ec) return;
      if (!self->plain) self->Send(session, std::string(session->buffer, n));
      self->Read(session);
    };
    if (plain) {
      session->socket.async_read_some(asio::buffer(session->buffer), handler);
    } else {
      session->tls.async_read_some(asio::buffer(session->buffer), handler);
    }
  }

  void Send(const std::shared_ptr<Session>& session, std::string bytes) {
    session->out.push_back(std::move(bytes));
    // Starts a write only if none is running, since two async_write calls on one stream must not
    // overlap. With one string under way the size becomes 2 and WriteNext gets to the new one
    // later.
    if (session->out.size() == 1) WriteNext(session);
  }

  void WriteNext(const std::shared_ptr<Session>& session) {
    if (session->out.empty()) return;
    auto handler = [self = shared_from_this(), session](const boost::system::error_code& ec, std::size_t) {
      // A failed write leaves its string in front, so later calls of Send find more than one
      // string queued and start nothing.
      if (ec) return;
      session->out.pop_front();
      self->WriteNext(session);
    };
    if (plain) {
      asio::async_write(session->socket, asio::buffer(session->out.front()), handler);
    } else {
      asio::async_write(session->tls, asio::buffer(session->out.front()), handler);
    }
  }

  asio::io_context& io;
  // Null once the EchoServer is gone. The counters, cipher, group and received live there, so a
  // callback tests this before touching them.
  EchoServer* owner;
  tcp::acceptor acceptor;
  asio::ssl::context context;
  std::string greeting;
  bool plain = false;
};

EchoServer::EchoServer(asio::io_context& io, const std::string& cert, const std::string& key, std::string greeting,
                       bool plain)
    : impl_(std::make_shared<Impl>(io, *this)) {
  // Greeting, mode and certificate are in place before Accept() runs. A certificate or key that
  // cannot be loaded throws.
  impl_->greeting = std::move(greeting);
  impl_->plain = plain;
  if (!plain) {
    impl_->context.use_certificate_chain_file(cert);
    impl_->context.use_private_key_file(key, asio::ssl::context::pem);
  }
  impl_->Accept();
}

// Open sessions are not closed here: each stops when its next read completes and finds owner null.
// As owner is a plain pointer, this must not run while another thread runs the callbacks.
EchoServer::~EchoServer() {
  impl_->owner = nullptr;
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
}

std::uint16_t EchoServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

// --- the tap --------------------------------------------------------------------

struct Tap::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, std::uint16_t target)
      : io(io), acceptor(io, {asio::ip::address_v4::loopback(), 0}), target(target) {}

  struct Pair {
    explicit Pair(asio::io_context& io, tcp::socket c) : client(std::move(c)), server(io) {}
    tcp::socket client, server;
    char up[16384], down[16384];
  };

  void Accept() {
    acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& ec, tcp::socket s) {
      if (ec || !self->alive) return;
      auto pair = std::make_shared<Pair>(self->io, std::move(s));
      pair->server.async_connect({asio::ip::address_v4::loopback(), self->target},
                                 [self, pair](const boost::system::error_code& cec) {
                                   if (cec || !self->alive) return;
                                   self->Pump(pair, pair->client, pair->server, pair->up, true);
                                   self->Pump(pair, pair->server, pair->client, pair->down, false);
                                 });
      self->Accept();
    });
  }

  // Moves one direction: read, record if asked, write it all, then read again, so buffer is never
  // refilled while it is being sent. The 16384 must match the arrays in Pair, as the pointer
  // carries no size; pair is captured to keep both sockets and the buffers alive.
  void Pump(const std::shared_ptr<Pair>& pair, tcp::socket& from, tcp::socket& to, char* buffer, bool record) {
    from.async_read_some(asio::buffer(buffer, 16384), [self = shared_from_this(), pair, &from, &to, buffer, record](
                                                          const boost::system::error_code& ec, std::size_t n) {
      if (!self->alive) return;
      if (record) self->fromClient.append(buffer, n);
      if (ec) {
        boost::system::error_code ignored;
        // Passes the end of one direction on as a half-close, so the bytes still coming the other
        // way get through.
        to.shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      asio::async_write(to, asio::buffer(buffer, n), [self, pair, &from, &to, buffer, record](
                                                         const boost::system::error_code& wec, std::size_t) {
        if (wec || !self->alive) return;
        self->Pump(pair, from, to, buffer, record);
      });
    });
  }

  asio::io_context& io;
  tcp::acceptor acceptor;
  std::uint16_t target;
  std::string fromClient;
  bool alive = true;
};

Tap::Tap(asio::io_context& io, std::uint16_t target) : impl_(std::make_shared<Impl>(io, target)) { impl_->Accept(); }

Tap::~Tap() {
  impl_->alive = false;
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
}

std::uint16_t Tap::Port() const { return impl_->acceptor.local_endpoint().port(); }
const std::string& Tap::FromClient() const { return impl_->fromClient; }

// --- daemons --------------------------------------------------------------------

std::string StunnelConfig(const std::filesystem::path& dir,
                          const std::vector<std::pair<std::string, std::string>>& routes) {
  const std::string path = (dir / "stunnel.conf").string();
  std::ofstream out(path);
  // In the foreground stunnel stays the very process that Daemon started, so the pid it holds is
  // the one to wait for and to stop.
  out << "foreground = yes\npid =\n";
  for (std::size_t i = 0; i < routes.size(); ++i) {
    out << "[route" << i << "]\naccept = " << routes[i].first << "\nconnect = " << routes[i].second
        << "\ncert = " << TestPki::Get().serverCert << "\nkey = " << TestPki::Get().serverKey << "\n";
  }
  return path;
}

std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  path += ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= path.size()) {
    // The last entry has no colon: min turns npos into the size, start becomes size + 1 and the
    // loop ends.
    const std::size_t end = std::min(path.find(':', start), path.size());
    const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
    if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

namespace {

bool PortAccepts(const std::string& host, std::uint16_t port) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address_v4(host), port}, ec);
  return !ec;
}

}  // namespace

Daemon::Daemon(const std::string& program, const std::vector<std::string>& args, std::uint16_t port,
               const std::string& host) {
  const std::string path = FindProgram(program);
  if (path.empty()) {
    error_ = program + " is not installed (scripts/setup.sh installs it)";
    return;
  }
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start " + path;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Looked at before the port, because another process listening there would answer for a child
    // that has already died. status is the raw wait word: on Linux an exit code of 1 reads as 256.
    // The child is reaped here, so pid_ must be cleared.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = path + " exited at once (status " + std::to_string(status) + ")";
      return;
    }
    if (PortAccepts(host, port)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // pid_ stays set after the timeout, so the destructor still stops the child.
  error_ = path + " did not open port " + std::to_string(port) + " within 5 s";
}

Daemon::~Daemon() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Gives the child about a second (100 times 10 ms) to end on SIGTERM; after that SIGKILL and a
  // blocking wait make sure no zombie is left.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace tolvane::test
