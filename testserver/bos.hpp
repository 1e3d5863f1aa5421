// The main service (BOS) connection.  Internal to the server; its handlers
// are registered through services.hpp.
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

}  // namespace tolvane::testserver
