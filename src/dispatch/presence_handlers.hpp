// Incoming messages and reports about other users, on the main service
// connection.
#pragma once

#include "codec/snac.hpp"
#include "dispatch/dispatch_context.hpp"
#include "peer/rendezvous_context.hpp"

namespace tolvane::dispatch {

// 04,07: channel 1 raises IncomingIM, channel 2 goes to the rendezvous code.
void OnIncomingMessage(const peer::RendezvousContext& ctx, int index, const codec::SnacView& snac);
// 04,07 whose channel word (behind the 8-byte cookie) is 1: IncomingIM.
void OnInstantMessage(const ReportContext& ctx, int index, const codec::SnacView& snac);
// 03,0B and 03,0C: one BuddyUpdate per user block, in order; a buddy's icon
// hash (TLV 0x001D) is kept from his arrival until his departure.
void OnBuddyArrived(const PresenceContext& ctx, int index, const codec::SnacView& snac);
void OnBuddyDeparted(const PresenceContext& ctx, int index, const codec::SnacView& snac);
// 02,06: IncomingProfile, then IncomingCapabilities when the user has any.
void OnUserInformation(const ReportContext& ctx, int index, const codec::SnacView& snac);

}  // namespace tolvane::dispatch
