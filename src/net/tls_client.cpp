#include "net/tls_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <utility>

namespace tolvane::net {

// The sessions of one context, by name, oldest name first.
struct TlsClient::Sessions {
  std::map<std::string, SSL_SESSION*> byName;
  std::deque<std::string> order;

  Sessions() = default;
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;
  ~Sessions() {
    for (auto& [name, session] : byName) SSL_SESSION_free(session);
  }
  void Keep(const std::string& name, SSL_SESSION* session) {
    auto found = byName.find(name);
    if (found != byName.end()) {
      SSL_SESSION_free(found->second);
      found->second = session;
      return;
    }
    if (order.size() >= TlsClient::kMaxSessions) {
      const auto oldest = byName.find(order.front());
      if (oldest != byName.end()) {
        SSL_SESSION_free(oldest->second);
        byName.erase(oldest);
      }
      order.pop_front();
    }
    byName.emplace(name, session);
    order.push_back(name);
  }
  // The session for name, taken out (the caller frees it); null if none.
  SSL_SESSION* Take(const std::string& name) {
    const auto found = byName.find(name);
    if (found == byName.end()) return nullptr;
    SSL_SESSION* session = found->second;
    byName.erase(found);
    std::erase(order, name);
    return session;
  }
};

namespace {

// The key exchange groups in OpenSSL's own order, whatever a system-wide
// configuration prefers: X25519 first, which every current server takes
// (a list led by P-384 costs a second round trip and several times the
// computation per handshake).
constexpr const char* kGroups = "X25519:P-256:X448:P-521:P-384";
// TLS 1.3 suites, AES-128-GCM first (as browsers order them): the fastest
// on processors with AES instructions, and as strong as a session needs.
constexpr const char* kSuites = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

// What a connection needs in its new-session callback: where its client
// keeps sessions, and the name it was verified for.
struct Keeper {
  std::shared_ptr<TlsClient::Sessions> sessions;
  std::string name;
};

void FreeKeeper(void*, void* keeper, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<Keeper*>(keeper); }

int KeeperSlot() {
  static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeKeeper);
  return slot;
}

// A session the server gave a connection: a copy is kept under the
// connection's name.  A copy, because OpenSSL marks the connection's own
// session as not resumable when the connection ends without a TLS
// shutdown, as servers end their OSCAR connections.
int OnNewSession(SSL* ssl, SSL_SESSION* session) {
  const auto* keeper = static_cast<const Keeper*>(SSL_get_ex_data(ssl, KeeperSlot()));
  if (keeper == nullptr || !keeper->sessions || !SSL_SESSION_is_resumable(session)) return 0;
  if (SSL_SESSION* copy = SSL_SESSION_dup(session)) keeper->sessions->Keep(keeper->name, copy);
  return 0;
}

std::shared_ptr<boost::asio::ssl::context> MakeContext(const std::string& caFile) {
  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  SSL_CTX* ctx = context->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set1_groups_list(ctx, kGroups);
  SSL_CTX_set_ciphersuites(ctx, kSuites);
  context->set_verify_mode(boost::asio::ssl::verify_peer);
  if (caFile.empty()) {
    context->set_default_verify_paths();
  } else {
    context->load_verify_file(caFile);
  }
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, OnNewSession);
  return context;
}

// What identifies the trust anchors of caFile as they are on disk now: the
// file's name, time and size (for the system store, its bundle's, as
// OpenSSL finds it).
std::string Identity(const std::string& caFile) {
  std::string path = caFile;
  if (path.empty()) {
    const char* fromEnvironment = std::getenv(X509_get_default_cert_file_env());
    path = fromEnvironment != nullptr ? fromEnvironment : X509_get_default_cert_file();
  }
  std::string identity = caFile + '\n';
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    identity += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                std::to_string(st.st_size) + " " + std::to_string(st.st_ino);
  }
  return identity;
}

// The process's contexts, newest last.
struct SharedContexts {
  std::mutex mutex;
  std::list<std::pair<std::string, std::shared_ptr<boost::asio::ssl::context>>> byIdentity;

  std::shared_ptr<boost::asio::ssl::context> Get(const std::string& caFile) {
    const std::string identity = Identity(caFile);
    {
      const std::lock_guard<std::mutex> lock(mutex);
      for (const auto& [key, context] : byIdentity)
        if (key == identity) return context;
    }
    // Made outside the lock (it reads and parses the file); two threads
    // that make one at once keep the first.
    auto context = MakeContext(caFile);
    const std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [key, made] : byIdentity)
      if (key == identity) return made;
    // The same file as it was before it changed is of no more use.
    byIdentity.remove_if([&](const auto& entry) { return entry.first.substr(0, caFile.size() + 1) == caFile + '\n'; });
    if (byIdentity.size() >= TlsClient::kMaxContexts) byIdentity.pop_front();
    byIdentity.emplace_back(identity, context);
    return context;
  }
};

SharedContexts& Shared() {
  // Never destroyed: a context may be in use by a thread still running at
  // exit.
  static SharedContexts* const shared = new SharedContexts;
  return *shared;
}

}  // namespace

TlsClient::TlsClient() = default;
TlsClient::~TlsClient() = default;

std::shared_ptr<boost::asio::ssl::context> TlsClient::Context(const std::string& caFile) {
  std::shared_ptr<boost::asio::ssl::context> context = Shared().Get(caFile);
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.caFile == caFile; });
  if (found != entries_.end() && found->context == context) return context;
  // New to this client, or the file changed: the sessions verified against
  // what it held are dropped with them.
  if (found != entries_.end()) entries_.erase(found);
  if (entries_.size() >= kMaxContexts) entries_.erase(entries_.begin());
  entries_.push_back(Entry{caFile, context, std::make_shared<Sessions>()});
  return context;
}

void TlsClient::Prepare(SSL* ssl, const std::string& name) {
  const SSL_CTX* ctx = SSL_get_SSL_CTX(ssl);
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.context->native_handle() == ctx; });
  if (found == entries_.end()) return;
  SSL_set_ex_data(ssl, KeeperSlot(), new Keeper{found->sessions, name});
  if (SSL_SESSION* session = found->sessions->Take(name)) {
    SSL_set_session(ssl, session);
    SSL_SESSION_free(session);
  }
}

}  // namespace tolvane::net
