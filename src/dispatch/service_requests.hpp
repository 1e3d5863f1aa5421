// Recording what the next service connection is for.
#pragma once

#include <string>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::dispatch {

// Writes the request record for the index the next connection will get (one
// above the highest socket).  Throws std::out_of_range when that would be
// beyond index 1000.  Returns the index.
int RegisterServiceRequest(detail::Instance& inst, const std::string& kind, const std::string& data);

}  // namespace tolvane::dispatch
