// Where the server's SNAC handlers live.  Every handler is found by its
// command (codec/snac_ids.hpp): the main service (BOS) connection has one
// table, and each service family (admin, chat navigation, chat, directory
// search...) brings its own table, its own family list for 01,03 and hooks
// for its connections.
//
// Every Server fills its Registry when it is built: RegisterServices
// (services.cpp) lists each file's registration function.  A test can add
// or replace handlers on one instance through Server::Handlers().
#pragma once

#include "codec/snac.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvane::testserver {

// The command names handlers register under and send (codec/snac_ids.hpp).
namespace snac = codec::snac;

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

  // Sends that command on this connection, echoing the request id.
  void Reply(codec::SnacId id, std::string_view body) const;
  // Sends an error SNAC (family,01) with this code, echoing the request id.
  void ReplyError(std::uint16_t code) const;
};

using SnacHandler = std::function<void(SnacContext&)>;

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
  std::map<std::uint32_t, SnacHandler> handlers;  // by SnacId::Key()

  ServiceFamily& On(codec::SnacId id, SnacHandler handler) {
    handlers[id.Key()] = std::move(handler);
    return *this;
  }
  const SnacHandler* Find(codec::SnacId id) const {
    auto it = handlers.find(id.Key());
    return it == handlers.end() ? nullptr : &it->second;
  }
};

class Registry {
 public:
  // Handler for a SNAC on the BOS connection; replaces an earlier one (the
  // server's own included).
  void OnBos(codec::SnacId id, SnacHandler handler);
  const SnacHandler* FindBos(codec::SnacId id) const;
  // Changes whenever a BOS handler is added or replaced: a handler found
  // earlier is still the one while this stays the same.
  std::uint64_t BosChanges() const { return bosChanges_; }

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
  std::uint64_t bosChanges_ = 0;
  std::unordered_map<std::uint32_t, SnacHandler> bos_;  // by SnacId::Key(): found without a tree walk
  std::map<std::uint16_t, ServiceFamily> services_;
  std::vector<std::function<void(World&, Session&)>> signOn_;
  std::vector<std::function<void(World&, Session&)>> signOff_;
};

}  // namespace tolvane::testserver
