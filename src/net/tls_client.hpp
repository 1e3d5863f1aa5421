// The TLS client side of one socket array: one context per file of trust
// anchors, shared by every connection that uses it, and the sessions those
// connections may resume.
//
// A connection to a server whose certificate was verified for a name keeps
// the session the server offers (its ticket); the next connection verified
// for the same name with the same trust anchors offers it, and a server
// that takes it skips the certificate exchange and its signature.  A server
// that does not take it makes a full handshake, verified as always.  Each
// session is offered once (the server gives a fresh one on every
// connection); at most kMaxSessions names are kept per context.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

struct ssl_st;

namespace tolvane::net {

class TlsClient {
 public:
  static constexpr std::size_t kMaxContexts = 8;
  static constexpr std::size_t kMaxSessions = 32;

  // The context for caFile (empty = the system store), made on first use:
  // TLS 1.2 at least, peer verification on.  Throws
  // boost::system::system_error when the file cannot be used.  Beyond
  // kMaxContexts files one of the others is dropped, with its sessions
  // (connections under way keep their context).
  std::shared_ptr<boost::asio::ssl::context> Context(const std::string& caFile);

  // Before the handshake of a connection of one of these contexts: the
  // connection is verified for name; a session kept for name is offered.
  static void Prepare(ssl_st* ssl, const std::string& name);

 private:
  std::map<std::string, std::shared_ptr<boost::asio::ssl::context>> contexts_;  // by CA file
};

}  // namespace tolvane::net
