// Incoming rendezvous messages: the channel-2 case of 04,07, routed by the
// capability of its rendezvous block, and 04,0B refusals, routed by cookie.
#pragma once

#include "codec/snac.hpp"
#include "peer/rendezvous_context.hpp"

namespace tolvane::peer {

// An incoming 04,07 on ICBM channel 2 (the whole SNAC).  Direct IM goes to
// the direct-IM code, file transfer to HandleFileRendezvous, buddy icon to
// icons::HandleIconRendezvous, any other capability is reported as
// IncomingRendevousRequest.  Throws std::out_of_range for a message whose
// block is missing or cut short, which the frame's guard reports.
void OnRendezvousMessage(const RendezvousContext& ctx, const codec::SnacView& snac);

// 04,0B on the main connection: a channel-2 refusal of one of our
// proposals (cookie, channel, the refusing user's name, reason).  Direct IM
// is asked first, then file transfer; anything else is ignored.
void OnRendezvousRefusal(const PeerContext& ctx, int index, const codec::SnacView& snac);

}  // namespace tolvane::peer
