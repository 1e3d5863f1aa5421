// The authorization connection: the roasted sign-on (FLAP channel 1,
// answered on channel 4) and the MD5 sign-on (17,06 -> 17,07, 17,02 ->
// 17,03).  Success hands out the BOS address and a cookie.
#pragma once

#include "testserver/connection.hpp"

#include <memory>

namespace tolvane::testserver {

class World;

std::unique_ptr<Connection::Handler> MakeAuthHandler(World& world);

}  // namespace tolvane::testserver
