// A service connection (admin, chat navigation, chat, directory search,
// buddy art...): the cookie greeting binds it to the user and the family
// the cookie was issued for, then the family's handlers take over.
#pragma once

#include "testserver/connection.hpp"

#include <cstdint>
#include <memory>

namespace tolvane::testserver {

class World;

std::unique_ptr<Connection::Handler> MakeServiceHandler(World& world, std::uint16_t family);

}  // namespace tolvane::testserver
