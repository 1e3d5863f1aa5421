// The main service (BOS) connection and the server's own BOS handlers.
// Internal to the server; extensions use Registry::OnBos.
#pragma once

#include "testserver/connection.hpp"
#include "testserver/registry.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane::testserver {

class Session;
class World;

// The families the BOS connection carries, in its 01,03 order (that of the
// real server).
const std::vector<std::uint16_t>& BosFamilies();

std::unique_ptr<Connection::Handler> MakeBosHandler(World& world, bool sendMotd);

// The user's client is ready: he is online, his watchers and he learn of
// each other, the sign-on hooks run.
void SignOn(World& world, Session& session);
// The user's BOS connection is gone (or replaced): his watchers see him
// leave, the sign-off hooks run and the session is forgotten.  Does nothing
// for a session the world no longer holds.
void SignOff(World& world, Session& session);

// The server's own handlers, by family.
void RegisterGenericHandlers(Registry& registry);   // 0x0001
void RegisterLocationHandlers(Registry& registry);  // 0x0002
void RegisterBuddyHandlers(Registry& registry);     // 0x0003 and 0x0009
void RegisterIcbmHandlers(Registry& registry);      // 0x0004
void RegisterSsiHandlers(Registry& registry);       // 0x0013

}  // namespace tolvane::testserver
