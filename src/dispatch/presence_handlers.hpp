// Incoming messages and reports about other users, on the main service
// connection.
#pragma once

#include "codec/snac.hpp"

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::dispatch {

// 04,07: channel 1 raises IncomingIM, channel 2 goes to the rendezvous code.
void OnIncomingMessage(detail::Instance& inst, int index, const codec::SnacView& snac);
// 03,0B and 03,0C: one BuddyUpdate per user block, in order.
void OnBuddyArrived(detail::Instance& inst, int index, const codec::SnacView& snac);
void OnBuddyDeparted(detail::Instance& inst, int index, const codec::SnacView& snac);
// 02,06: IncomingProfile, then IncomingCapabilities when the user has any.
void OnUserInformation(detail::Instance& inst, int index, const codec::SnacView& snac);

}  // namespace tolvane::dispatch
