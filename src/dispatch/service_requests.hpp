// Recording what the next service connection is for.
#pragma once

#include "dispatch/request_table.hpp"
#include "net/connections.hpp"

#include <string>

namespace tolvane::dispatch {

// Writes the request record for the index the next connection will get (one
// above the highest socket).  Throws std::out_of_range when that would be
// beyond index 1000.  Returns the index.
int RegisterServiceRequest(const net::Connections& net, RequestTable& requests, RequestKind kind,
                           std::string data);

}  // namespace tolvane::dispatch
