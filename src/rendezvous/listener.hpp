// Listening for a peer before proposing: the socket is bound first, and the
// proposal carries the port actually bound.  Direct IM and file transfer
// both listen this way.
#pragma once

#include "net/connections.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace tolvane::rendezvous {

// Four random digits 0-9, every 0 turned into 1, read as one number
// (1111-9999, no digit 0).
std::uint16_t PickPort();

using PortSource = std::function<std::uint16_t()>;
inline constexpr int kListenAttempts = 5;

// Listens at index on a port from pick; a port that is taken makes it try
// the next one, up to attempts ports.  The port bound, or nullopt when none
// could be bound (the socket at index is then discarded).  owner is the
// listener's owner (net::Connections::Listen).
std::optional<std::uint16_t> ListenOnPickedPort(net::Connections& net, int index, const void* owner,
                                                const PortSource& pick = PickPort, int attempts = kListenAttempts);

}  // namespace tolvane::rendezvous
