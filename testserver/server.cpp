/*
 * Assembles the loopback server from a handler registry, a shared world and a set of listeners,
 * and forwards the public calls to them. Construction registers the handlers and configures the
 * world; Start then loads TLS, binds the listeners and records their ports in the world. An
 * accepted connection goes from its listener to Adopt, which owns it until it closes. Stop closes
 * the listeners first, then aborts the connections still in the map.
 */
#include "testserver/server.hpp"

#include "codec/bytes.hpp"
#include "testserver/auth.hpp"
#include "testserver/bos.hpp"
#include "testserver/connection.hpp"
#include "testserver/listener.hpp"
#include "testserver/negotiation.hpp"
#include "testserver/registry.hpp"
#include "testserver/service_connection.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include <boost/asio/ssl/context.hpp>
#include <openssl/ssl.h>

#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tolvane::testserver {

// Member order matters: world is built from registry, and destruction runs in reverse, so
// connections and listeners go before the world, registry and TLS context they use.
struct Server::Impl {
  Impl(boost::asio::io_context& io, ServerOptions options)
      : io(io), options(std::move(options)), world(registry) {
    RegisterServices(registry);
    // The parameter shadows the member and has already been moved from, so the body must read
    // this->options.
    world.SetAddress(this->options.advertisedAddress.empty() ? this->options.address
                                                              : this->options.advertisedAddress);
    world.SetRelayStyle(this->options.rendezvousRelay);
    world.EnforceRates(this->options.enforceRates);
    world.SetRateScale(this->options.rateScale);
    world.SetLoginLimit(this->options.loginsPerMinute);
    world.SetCookieLifetime(this->options.cookieLifetime);
    world.SetClock(this->options.clock);
    for (const Account& a : this->options.accounts) world.AddAccount(a);
  }

  // The listener and the map entry are in place before Start, so a connection that closes during
  // Start is still found and erased. The local shared_ptr keeps it alive until Adopt returns.
  void Adopt(std::shared_ptr<Connection> connection) {
    connection->SetCloseListener([this](Connection& c) { connections.erase(&c); });
    const Connection* key = connection.get();
    connections.emplace(key, connection);
    connection->SetLimits({options.maxQueuedBytes, options.signOnTimeLimit});
    connection->Start();
  }

  // Binds to options.address, never to the advertised one. The TLS pointer is read here and is
  // null for plain listeners, so SetUpTls has to run first.
  std::unique_ptr<Listener> Listen(std::uint16_t port, Listener::HandlerFactory factory) {
    return std::make_unique<Listener>(io, options.address, port, std::move(factory),
                                      [this](std::shared_ptr<Connection> c) { Adopt(std::move(c)); }, tls.get());
  }

  // The TLS context of every listener, when a certificate is configured.
  void SetUpTls() {
    if (options.tlsCert.empty() && options.tlsKey.empty()) return;
    if (options.tlsCert.empty() || options.tlsKey.empty()) {
      throw std::invalid_argument("TLS needs both a certificate and a key");
    }
    auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->use_certificate_chain_file(options.tlsCert);
    context->use_private_key_file(options.tlsKey, boost::asio::ssl::context::pem);
    // One session ticket per connection: a client resumes one connection
    // with it (OpenSSL's default of two costs a second ticket's encryption
    // and the client's parsing of it on every handshake).
    SSL_CTX_set_num_tickets(context->native_handle(), 1);
    // Reached only once both PEM files have loaded: a failed load throws, leaving tls null and the
    // world not told of TLS.
    tls = std::move(context);
    world.SetTls(true, options.tlsName.empty() ? options.address : options.tlsName);
  }

  boost::asio::io_context& io;
  ServerOptions options;
  std::unique_ptr<boost::asio::ssl::context> tls;  // outlives the listeners and connections
  Registry registry;
  World world;
  std::unique_ptr<Listener> auth;
  std::unique_ptr<Listener> bos;
  std::map<std::uint16_t, std::unique_ptr<Listener>> services;
  // Every open connection, found by its address.
  std::unordered_map<const Connection*, std::shared_ptr<Connection>> connections;
};

Server::Server(boost::asio::io_context& io, ServerOptions options)
    : impl_(std::make_unique<Impl>(io, std::move(options))) {}

// Stop runs while Impl is still whole, because closing connections erase themselves from its map.
Server::~Server() { Stop(); }

void Server::Start() {
  // Stop leaves auth set, so Start does nothing on a running server and also after Stop.
  if (impl_->auth) return;
  impl_->SetUpTls();
  World& world = impl_->world;
  impl_->auth = impl_->Listen(impl_->options.authPort, [&world] { return MakeAuthHandler(world); });
  const bool motd = impl_->options.sendMotd;
  // Port 0 lets the system choose a free port, so the number can be recorded in the world only
  // after the bind.
  impl_->bos = impl_->Listen(0, [&world, motd] { return MakeBosHandler(world, motd); });
  world.SetListenerPort(kBosListener, impl_->bos->Port());
  for (std::uint16_t family : impl_->registry.ServiceFamilies()) {
    // family is captured by value because the factory is called long after this loop iteration
    // ends.
    auto listener = impl_->Listen(0, [&world, family] { return MakeServiceHandler(world, family); });
    world.SetListenerPort(family, listener->Port());
    impl_->services[family] = std::move(listener);
  }
}

void Server::Stop() {
  if (impl_->auth) impl_->auth->Close();
  if (impl_->bos) impl_->bos->Close();
  for (auto& [family, listener] : impl_->services) listener->Close();
  // Closing a connection removes it from the set: work on a copy.  Each
  // closes at once, output still queued or not, so that no connection
  // outlives Stop (nor the server, whose state its handler refers to).
  std::vector<std::shared_ptr<Connection>> open;
  open.reserve(impl_->connections.size());
  for (const auto& [key, c] : impl_->connections) open.push_back(c);
  // The copied shared_ptr keeps the connection alive while its close listener drops the map's
  // reference.
  for (const auto& c : open) c->Abort();
}

std::string Server::Address() const { return impl_->options.address; }
std::uint16_t Server::AuthPort() const { return impl_->auth ? impl_->auth->Port() : 0; }
std::uint16_t Server::BosPort() const { return impl_->bos ? impl_->bos->Port() : 0; }

std::uint16_t Server::ServicePort(std::uint16_t family) const {
  auto it = impl_->services.find(family);
  return it == impl_->services.end() ? 0 : it->second->Port();
}

// Services follow in ascending family order, the order of the map. Before Start the result is {0,
// 0}.
std::vector<std::uint16_t> Server::ListenerPorts() const {
  std::vector<std::uint16_t> ports{AuthPort(), BosPort()};
  for (const auto& [family, listener] : impl_->services) ports.push_back(listener->Port());
  return ports;
}

// With several TLS connections open, which one is reported is unspecified, since the map is
// unordered.
TlsSummary Server::Tls() const {
  for (const auto& [key, c] : impl_->connections) {
    TlsSummary summary = c->Tls();
    if (!summary.cipher.empty()) return summary;
  }
  return {};
}

// Both numbers are OpenSSL's own counters on the shared context, so closed connections still
// count. Without TLS both are 0.
Server::TlsCounts Server::TlsHandshakes() const {
  if (!impl_->tls) return {};
  SSL_CTX* ctx = impl_->tls->native_handle();
  return {SSL_CTX_sess_accept_good(ctx), SSL_CTX_sess_hits(ctx)};
}

void Server::AddAccount(Account account) { impl_->world.AddAccount(std::move(account)); }

bool Server::IsOnline(const std::string& name) const {
  return impl_->world.FindOnline(name) != nullptr;
}

// Sends a notice for class 1 whatever the code; no RateMeter is consulted or changed here.
void Server::SendRateChange(const std::string& name, std::uint16_t code) {
  impl_->world.SendToUser(name, snac::kRateChange, codec::IntToWord(code) + RateClassRecord(1, impl_->world.RateScale()));
}

void Server::SendWarningLevel(const std::string& name, std::uint16_t level) {
  Session* s = impl_->world.FindSession(name);
  if (s == nullptr) return;
  // Stored before anything is sent, so the announcement below works from a session that already
  // has the new level. A session not yet ready gets the SNAC but is not announced.
  s->warningLevel = level;
  impl_->world.SendToUser(name, snac::kWarningLevel, codec::IntToWord(level), 0);
  if (s->ready) impl_->world.AnnounceChange(*s);
}

// An owner without an account is ignored silently, here and in AddStoredBlock.
void Server::AddStoredBuddy(const std::string& owner, const std::string& group,
                            const std::string& buddy) {
  if (AccountRecord* a = impl_->world.FindAccount(owner)) {
    a->list.AddBuddy(group, buddy, impl_->world.Now());
  }
}

void Server::AddStoredBlock(const std::string& owner, const std::string& blocked) {
  if (AccountRecord* a = impl_->world.FindAccount(owner)) {
    a->list.AddDeny(blocked, impl_->world.Now());
  }
}

World& Server::GetWorld() { return impl_->world; }
Registry& Server::Handlers() { return impl_->registry; }

}  // namespace tolvane::testserver
