// How long the peer features wait on the network: the seconds of a setting
// as the clock's unit (a negative value counts as 0).
#pragma once

#include <algorithm>
#include <chrono>

namespace tolvane::rendezvous {

inline std::chrono::milliseconds WaitOf(int seconds) { return std::chrono::seconds(std::max(seconds, 0)); }

}  // namespace tolvane::rendezvous
