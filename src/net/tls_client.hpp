// The TLS client side of one socket array: the contexts its connections
// use (one per file of trust anchors, shared by every socket array of the
// process) and the sessions those connections may resume (this array's
// own).
//
// A context is made once per process and CA file: TLS 1.2 at least, peer
// verification on, the trust anchors parsed.  Making one costs more than a
// resumed handshake (and for the system store, with its hundred and more
// certificates, many times more), so a host that runs an engine per user
// pays it once.  A CA file that changed on disk (its time or size) gets a
// new context on the next connection; connections under way keep theirs.
//
// A connection to a server whose certificate was verified for a name keeps
// the session the server offers (its ticket); the next connection of the
// same array verified for the same name with the same context offers it,
// and a server that takes it skips the certificate exchange and its
// signature.  A server that does not take it makes a full handshake,
// verified as always.  Each session is offered once (the server gives a
// fresh one on every connection); at most kMaxSessions names are kept per
// context.  Sessions are never shared between arrays: a host's engines
// (its users) cannot be linked by the tickets they offer, and a session
// verified against a CA file is never offered once that file changed.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct ssl_st;

namespace tolvane::net {

class TlsClient {
 public:
  static constexpr std::size_t kMaxContexts = 8;
  static constexpr std::size_t kMaxSessions = 32;

  TlsClient();
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // The context for caFile (empty = the system store): the process's, made
  // on first use or when the file changed since.  Throws
  // boost::system::system_error when the file cannot be used.  The process
  // keeps at most kMaxContexts; beyond that the oldest is dropped (its
  // connections keep it).  The process's contexts are guarded, so the
  // clients of engines on different threads may call it at once; each
  // client itself belongs to its array's thread.
  std::shared_ptr<boost::asio::ssl::context> Context(const std::string& caFile);

  // Before the handshake of a connection made with a context this client
  // returned: the connection is verified for name; a session this client
  // kept for name under that context is offered, and the one the server
  // gives is kept.
  void Prepare(ssl_st* ssl, const std::string& name);

  struct Sessions;

 private:
  // The contexts this client used, with its sessions under each.
  struct Entry {
    std::string caFile;
    std::shared_ptr<boost::asio::ssl::context> context;
    std::shared_ptr<Sessions> sessions;
  };
  std::vector<Entry> entries_;  // at most kMaxContexts
};

}  // namespace tolvane::net
