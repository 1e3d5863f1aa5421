// Where the server's SNAC handlers live.  Every handler is found by
// (family, subtype): the main service (BOS) connection has one table, and
// each service family (admin, chat navigation, chat, directory search,
// buddy art...) brings its own table, its own family list for 01,03 and
// hooks for its connections.
//
// A file adds handlers without touching the server's files:
//
//   namespace {
//   const bool registered = tolvane::testserver::RegisterModule(
//       "email-lookup", [](tolvane::testserver::Registry& r) {
//         r.OnBos(0x000A, 0x0002, [](tolvane::testserver::SnacContext& c) { ... });
//       });
//   }
//
// Every Server applies all modules to its own Registry when it is built;
// a test can also register on one instance through Server::Handlers().
#pragma once

#include "codec/snac.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::testserver {

class Connection;
class Session;
class World;

// What a handler gets for one SNAC.  The views in snac point into the
// received frame and are valid only during the call.
struct SnacContext {
  World& world;
  Connection& connection;
  codec::SnacView snac;
  // BOS: the signed-on user.  Service connection: the BOS session of the
  // user the cookie was issued to, or nullptr once that user signed off.
  Session* session = nullptr;

  // Sends family/subtype on this connection, echoing the request id.
  void Reply(std::uint16_t family, std::uint16_t subtype, std::string_view body) const;
  // Sends an error SNAC (family,01) with this code, echoing the request id.
  void ReplyError(std::uint16_t code) const;
};

using SnacHandler = std::function<void(SnacContext&)>;
using SnacKey = std::pair<std::uint16_t, std::uint16_t>;  // family, subtype

// A 01,04 service request being decided by the family it names.
struct ServiceRequest {
  World& world;
  Session& requester;
  std::uint16_t family = 0;
  std::string_view tlvs;    // what followed the family word (chat: TLV 0x0001 room)
  std::string cookieData;   // out: kept with the cookie (Connection::CookieData())
  std::string extraTlvs;    // out: appended to the 01,05 after the server's TLVs
  std::uint16_t error = 0;  // out: non-zero refuses with 01,01 carrying this code
};

struct ServiceFamily {
  std::uint16_t family = 0;
  // Families listed in the connection's 01,03; {family, 0x0001} when empty.
  std::vector<std::uint16_t> families;
  // Decides a 01,04 for this family (optional: accepted when absent).
  std::function<void(ServiceRequest&)> onRequest;
  // The client's 01,02 arrived on a connection of this family.
  std::function<void(SnacContext&)> onReady;
  // A connection of this family closed (either side).
  std::function<void(Connection&)> onClose;
  // SNACs handled on connections of this family.  The set-up SNACs of
  // family 0x0001 (01,06, 01,08, 01,17, 01,02) are answered by the server
  // unless a handler is registered here for them.
  std::map<SnacKey, SnacHandler> handlers;

  ServiceFamily& On(std::uint16_t snacFamily, std::uint16_t subtype, SnacHandler handler) {
    handlers[{snacFamily, subtype}] = std::move(handler);
    return *this;
  }
};

class Registry {
 public:
  // Handler for a SNAC on the BOS connection; replaces an earlier one (the
  // server's own included).
  void OnBos(std::uint16_t family, std::uint16_t subtype, SnacHandler handler);
  const SnacHandler* FindBos(std::uint16_t family, std::uint16_t subtype) const;

  // Adds or replaces a service family.  Families added after Server::Start
  // get no listener.
  void AddService(ServiceFamily family);
  const ServiceFamily* FindService(std::uint16_t family) const;
  std::vector<std::uint16_t> ServiceFamilies() const;

  // Called after a user came online (client ready) and after one went
  // offline (connection closed), for every hook, in registration order.
  void OnSignOn(std::function<void(World&, Session&)> hook);
  void OnSignOff(std::function<void(World&, Session&)> hook);
  const std::vector<std::function<void(World&, Session&)>>& SignOnHooks() const { return signOn_; }
  const std::vector<std::function<void(World&, Session&)>>& SignOffHooks() const { return signOff_; }

 private:
  std::map<SnacKey, SnacHandler> bos_;
  std::map<std::uint16_t, ServiceFamily> services_;
  std::vector<std::function<void(World&, Session&)>> signOn_;
  std::vector<std::function<void(World&, Session&)>> signOff_;
};

using Module = std::function<void(Registry&)>;
// Adds a module applied to the Registry of every Server built afterwards.
// Meant for namespace-scope initialisers; returns true.
bool RegisterModule(std::string name, Module module);
// The modules registered so far, in registration order.
std::vector<std::pair<std::string, Module>> RegisteredModules();

}  // namespace tolvane::testserver
