#include "net/tls_client.hpp"

#include <openssl/ssl.h>

#include <deque>
#include <utility>

namespace tolvane::net {
namespace {

// The key exchange groups in OpenSSL's own order, whatever a system-wide
// configuration prefers: X25519 first, which every current server takes
// (a list led by P-384 costs a second round trip and several times the
// computation per handshake).
constexpr const char* kGroups = "X25519:P-256:X448:P-521:P-384";
// TLS 1.3 suites, AES-128-GCM first (as browsers order them): the fastest
// on processors with AES instructions, and as strong as a session needs.
constexpr const char* kSuites = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

// The sessions of one context, by name, oldest name first.
struct Sessions {
  std::map<std::string, SSL_SESSION*> byName;
  std::deque<std::string> order;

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

void FreeSessions(void*, void* sessions, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<Sessions*>(sessions); }
void FreeName(void*, void* name, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<std::string*>(name); }

// The ex_data slots: a context's Sessions, a connection's name.
struct Slots {
  int sessions = -1;
  int name = -1;
};
const Slots& ExSlots() {
  static const Slots slots = [] {
    Slots s;
    s.sessions = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeSessions);
    s.name = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeName);
    return s;
  }();
  return slots;
}

// A session the server gave a connection: a copy is kept under the
// connection's name.  A copy, because OpenSSL marks the connection's own
// session as not resumable when the connection ends without a TLS
// shutdown, as servers end their OSCAR connections.
int OnNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* sessions = static_cast<Sessions*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ExSlots().sessions));
  const auto* name = static_cast<const std::string*>(SSL_get_ex_data(ssl, ExSlots().name));
  if (sessions == nullptr || name == nullptr || !SSL_SESSION_is_resumable(session)) return 0;
  if (SSL_SESSION* copy = SSL_SESSION_dup(session)) sessions->Keep(*name, copy);
  return 0;
}

}  // namespace

std::shared_ptr<boost::asio::ssl::context> TlsClient::Context(const std::string& caFile) {
  if (const auto found = contexts_.find(caFile); found != contexts_.end()) return found->second;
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
  SSL_CTX_set_ex_data(ctx, ExSlots().sessions, new Sessions);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, OnNewSession);
  if (contexts_.size() >= kMaxContexts) contexts_.erase(contexts_.begin());
  contexts_.emplace(caFile, context);
  return context;
}

void TlsClient::Prepare(SSL* ssl, const std::string& name) {
  SSL_set_ex_data(ssl, ExSlots().name, new std::string(name));
  auto* sessions = static_cast<Sessions*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ExSlots().sessions));
  if (sessions == nullptr) return;
  if (SSL_SESSION* session = sessions->Take(name)) {
    SSL_set_session(ssl, session);
    SSL_SESSION_free(session);
  }
}

}  // namespace tolvane::net
