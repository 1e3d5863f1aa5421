/*
 * Makes throwaway certificates and runs the peers that the network tests connect to: a TLS or
 * plain server, a recording forwarder and external daemons. Server and forwarder work on the
 * caller's io_context, so they advance only while the test runs it. Their state lives in a shared
 * Impl that pending handlers keep alive; the outer object's destructor marks it as finished and
 * closes the acceptor, and handlers that run later see the mark and stop. Daemons are separate
 * processes, started and awaited with blocking calls, and stopped in the destructor.
 */
#include "net/tls_support.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that daemons
// inherit the test's environment.
extern char** environ;

namespace tolvane::test {

namespace asio = boost::asio;
using asio::ip::tcp;
namespace fs = std::filesystem;

// --- certificates -------------------------------------------------------------

namespace {

// Lets unique_ptr release OpenSSL objects with their own free functions, also when Check throws
// halfway through building a certificate.
struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Throws out of the first TestPki::Get() call. A local static whose construction throws counts as
// not yet made, so the next call tries again.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making test certificates: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key");
  return key;
}

// The value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". The certificate must
// already have its public key, because the value "hash" for the key identifier is computed from
// it.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  // Adds a copy at the end of the list, so the extension made here still has to be freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// issuer null: self-signed CA.  Validity from notBefore to notAfter seconds
// from now.
Cert NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
             long notBefore, long notAfter, const char* altNames) {
  Cert cert(X509_new());
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Offsets are in seconds from now, and negative ones lie in the past.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate's own subject becomes the issuer name, so the common name
  // must be filled in before this.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  // Only a CA may sign certificates; the others are limited to server authentication and get the
  // names they are valid for. So altNames may be null for a CA but not when an issuer is given.
  if (issuer == nullptr) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // Signing comes last because the signature covers all the fields and extensions set above. The
  // issuer's certificate and key must be passed together; with neither, the certificate signs
  // itself.
  Check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string Write(const fs::path& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "writing a certificate");
  PEM_write_X509(f, cert);
  std::fclose(f);
  return path.string();
}

std::string Write(const fs::path& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "writing a key");
  // No cipher and no passphrase: the key is written unencrypted, so the server can load it without
  // a password callback.
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  return path.string();
}

// Makes all certificates in its constructor and keeps the directory they are written to, so the
// paths in pki stay valid as long as the holder exists.
struct PkiHolder {
  TempDir dir;
  TestPki pki;
  PkiHolder() {
    const fs::path d = dir.Path();
    pki.dir = d;
    constexpr long kDay = 24 * 3600;
    // The addresses and the name that a client on this machine may dial; the good and the expired
    // certificate share them.
    const char* names = "IP:127.0.0.1,IP:::1,DNS:localhost";
    Key caKey = NewKey();
    Cert ca = NewCert(caKey.get(), "Tolvane Test CA", nullptr, nullptr, 1, -kDay, 30 * kDay, nullptr);
    Key otherKey = NewKey();
    // Signs none of the certificates here. Trusting it alone must therefore make verification of
    // the server fail.
    Cert other = NewCert(otherKey.get(), "Another Test CA", nullptr, nullptr, 2, -kDay, 30 * kDay, nullptr);
    Key serverKey = NewKey();
    Cert server = NewCert(serverKey.get(), "localhost", ca.get(), caKey.get(), 3, -kDay, 30 * kDay, names);
    Key expiredKey = NewKey();
    // Valid from ten days ago until yesterday, with the same CA and names as the good one, so that
    // expiry is its only defect.
    Cert expired = NewCert(expiredKey.get(), "localhost", ca.get(), caKey.get(), 4, -10 * kDay, -kDay, names);
    Key elsewhereKey = NewKey();
    Cert elsewhere =
        NewCert(elsewhereKey.get(), "elsewhere.test", ca.get(), caKey.get(), 5, -kDay, 30 * kDay, "DNS:elsewhere.test");
    pki.caCert = Write(d / "ca.pem", ca.get());
    pki.otherCaCert = Write(d / "other-ca.pem", other.get());
    pki.serverCert = Write(d / "server.pem", server.get());
    pki.serverKey = Write(d / "server.key", serverKey.get());
    pki.expiredCert = Write(d / "expired.pem", expired.get());
    pki.expiredKey = Write(d / "expired.key", expiredKey.get());
    pki.otherNameCert = Write(d / "elsewhere.pem", elsewhere.get());
    pki.otherNameKey = Write(d / "elsewhere.key", elsewhereKey.get());
  }
};

}  // namespace

// Built on first use and kept until the process exits, so the key generation is paid for once and
// the files outlast each test.
const TestPki& TestPki::Get() {
  static PkiHolder holder;
  return holder.pki;
}

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
  // holds the real path.
  std::string pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code does not throw for file system errors, which a destructor must
  // not let out.
  fs::remove_all(path_, ignored);
}

// --- the echo server ----------------------------------------------------------

struct EchoServer::Impl : std::enable_shared_from_this<Impl> {
  // Port 0 lets the system choose a free port on loopback; Port() reads back which one it was.
  Impl(asio::io_context& io, EchoServer& owner) : io(io), owner(&owner), acceptor(io, {asio::ip::address_v4::loopback(), 0}),
                                                   context(asio::ssl::context::tls_server) {}

  struct Session {
    // The TLS stream refers to the socket member, so socket must be declared first and a Session
    // must not be moved; it is held by shared_ptr for that reason.
    explicit Session(tcp::socket s, asio::ssl::context& c) : socket(std::move(s)), tls(socket, c) {}
    tcp::socket socket;
    asio::ssl::stream<tcp::socket&> tls;
    char buffer[16384];
    std::deque<std::string> out;
  };

  // Accepts one connection and calls itself again for the next. The handshake runs in the
  // background, so a slow or failing client does not hold up others.
  void Accept() {
    acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& ec, tcp::socket s) {
      if (ec || self->owner == nullptr) return;
      auto session = std::make_shared<Session>(std::move(s), self->context);
      if (self->plain) {
        self->Started(session);
      } else {
        session->tls.async_handshake(asio::ssl::stream_base::server,
                                     [self, session](const boost::system::error_code& hec) {
                                       // The server may have been destroyed while the handshake
                                       // was going on; its counters are touched only after this
                                       // check.
                                       if (self->owner == nullptr) return;
                                       if (hec) {
                                         ++self->owner->failedHandshakes;
                                         // Returning drops the last reference to the session,
                                         // which closes the connection.
                                         return;
                                       }
                                       ++self->owner->handshakes;
                                       self->owner->cipher = SSL_get_cipher_name(session->tls.native_handle());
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

  void Read(const std::shared_ptr<Session>& session) {
    auto handler = [self = shared_from_this(), session](const boost::system::error_code& ec, std::size_t n) {
      if (self->owner == nullptr) return;
      // Done before the error check so that bytes delivered together with an error are not lost; n
      // is 0 when there were none.
      self->owner->received.append(session->buffer, n);
      if (ec) return;
      // Only the TLS server echoes. It sends a copy, because the next read overwrites the buffer.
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
    // A size of 1 means that the queue was empty and no write is running. If the greeting is still
    // going out, an echo makes the size 2 and waits for WriteNext, since two async_write calls on
    // one stream must not overlap.
    if (session->out.size() == 1) WriteNext(session);
  }

  void WriteNext(const std::shared_ptr<Session>& session) {
    if (session->out.empty()) return;
    auto handler = [self = shared_from_this(), session](const boost::system::error_code& ec, std::size_t) {
      if (ec) return;
      // The string is removed only after its write has finished, because the write reads from its
      // memory. Adding to the end of a deque does not move the front element.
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
  // Null once the EchoServer is gone; handlers test it before they report anything.
  EchoServer* owner;
  tcp::acceptor acceptor;
  asio::ssl::context context;
  std::string greeting;
  bool plain = false;
};

EchoServer::EchoServer(asio::io_context& io, const std::string& cert, const std::string& key, std::string greeting,
                       bool plain)
    : impl_(std::make_shared<Impl>(io, *this)) {
  impl_->greeting = std::move(greeting);
  impl_->plain = plain;
  if (!plain) {
    impl_->context.use_certificate_chain_file(cert);
    impl_->context.use_private_key_file(key, asio::ssl::context::pem);
  }
  // Called here and not in Impl's constructor, because shared_from_this works only once a
  // shared_ptr owns the object.
  impl_->Accept();
}

EchoServer::~EchoServer() {
  // Closing the acceptor makes the pending accept complete later with an error, when the
  // io_context next runs; by then it must find no owner.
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
      // The connection to the target is opened only when a client arrives. If it fails, the pair
      // is dropped and the client's socket closes with it.
      pair->server.async_connect({asio::ip::address_v4::loopback(), self->target},
                                 [self, pair](const boost::system::error_code& cec) {
                                   if (cec || !self->alive) return;
                                   // One pump for each direction, each with its own buffer; only
                                   // the client's bytes are recorded.
                                   self->Pump(pair, pair->client, pair->server, pair->up, true);
                                   self->Pump(pair, pair->server, pair->client, pair->down, false);
                                 });
      self->Accept();
    });
  }

  // Reads once, writes all of it, then starts over. No read begins while the buffer is being
  // written, so the bytes keep their order. The references from and to point into pair, which each
  // handler holds to keep them valid.
  void Pump(const std::shared_ptr<Pair>& pair, tcp::socket& from, tcp::socket& to, char* buffer, bool record) {
    from.async_read_some(asio::buffer(buffer, 16384), [self = shared_from_this(), pair, &from, &to, buffer, record](
                                                          const boost::system::error_code& ec, std::size_t n) {
      if (!self->alive) return;
      if (record) self->fromClient.append(buffer, n);
      if (ec) {
        boost::system::error_code ignored;
        // Passes on the end of one direction only, so bytes still coming the other way can arrive.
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
// A live reference: it grows while the io_context runs, gathers the bytes of all connections and
// is valid only as long as the Tap.
const std::string& Tap::FromClient() const { return impl_->fromClient; }

// --- daemons --------------------------------------------------------------------

std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  // Daemons are often installed in the sbin directories, which an ordinary user's PATH may lack.
  path += ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= path.size()) {
    // The last entry has no colon after it, so npos is cut to the length. For "/a:/b" the pieces
    // are 0 to 2 and 3 to 5; start then becomes 6, past the length of 5, and the loop ends.
    const std::size_t end = std::min(path.find(':', start), path.size());
    const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
    if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

namespace {

bool PortAccepts(std::uint16_t port) {
  // A context of its own and a blocking connect, so that the probe does not run handlers of the
  // test's io_context.
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  return !ec;
}

}  // namespace

// Reports failure through error_ instead of throwing; an empty error_ means that the port accepted
// a connection.
Daemon::Daemon(const std::string& program, const std::vector<std::string>& args, std::uint16_t port) {
  const std::string path = FindProgram(program);
  if (path.empty()) {
    error_ = program + " is not installed (scripts/setup.sh installs it)";
    return;
  }
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings in all, so that vector must be complete before this loop
  // and stay unchanged until the spawn.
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
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process has been reaped and its number may be given to another one, so the destructor
      // must not signal it. The status in the text is the raw wait status: exit code 1 appears as
      // 256.
      pid_ = -1;
      error_ = path + " exited at once (status " + std::to_string(status) + ")";
      return;
    }
    if (PortAccepts(port)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // pid_ is kept here, so the destructor still stops a daemon that runs but never opened its port.
  error_ = path + " did not open port " + std::to_string(port) + " within 5 s";
}

Daemon::~Daemon() {
  // Besides having nothing to stop, this keeps -1 away from kill, where it would address every
  // process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Allows 100 times 10 ms, about a second, for an orderly exit before SIGKILL. Both ways out
  // collect the exit status, so no zombie process remains.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace tolvane::test
