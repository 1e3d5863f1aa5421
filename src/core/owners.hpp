// Who a connection belongs to.  A feature that opens, listens on or accepts
// a connection of its own (a direct-IM peer, the file transfer, the icon
// web fetch) names its owner when it does (net::Connections records it with
// the slot and forgets it with the slot); the engine's router looks the
// owner up once per notification and calls it.  A connection without an
// owner is a server connection: its bytes are FLAP frames for the
// dispatcher.  A new kind of connection is one more owner, in its feature.
#pragma once

#include "core/context.hpp"
#include "net/upstream.hpp"

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::core {

struct ConnectionOwner {
  net::Traffic traffic = net::Traffic::Peer;  // how its bytes are taken off the socket
  void (*chunk)(detail::Instance&, int index, std::string_view chunk) = nullptr;
  // Connected; null: reported as ConnectionEstablished.
  void (*connected)(detail::Instance&, int index) = nullptr;
  // A connection to its listener; null: left unanswered.
  void (*connectionRequest)(detail::Instance&, int index, RequestId request) = nullptr;
  // The remote end closed.  closing runs first: true when it dealt with the
  // close whole.  Otherwise ConnectionClosed is raised, then closed runs.
  bool (*closing)(detail::Instance&, int index) = nullptr;
  void (*closed)(detail::Instance&, int index) = nullptr;
  void (*sendProgress)(detail::Instance&, int index, std::size_t sent, std::size_t remaining) = nullptr;
  void (*error)(detail::Instance&, int index, const std::string& description) = nullptr;
};

}  // namespace tolvane::core
