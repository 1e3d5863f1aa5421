// What an incoming channel-2 message is handled with: the peer side for
// direct IM and file transfer, the icon side for buddy icons.
#pragma once

#include "icons/icon_context.hpp"
#include "peer/peer_context.hpp"

namespace tolvane::peer {

struct RendezvousContext {
  PeerContext peer;
  icons::IconContext icons;
};

}  // namespace tolvane::peer
