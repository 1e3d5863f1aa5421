// Incoming messages and reports about other users, on the main service
// connection.
#pragma once

#include "codec/snac.hpp"
#include "messaging/context.hpp"

namespace tolvane::messaging {

// 04,07 whose channel word (behind the 8-byte cookie) is 1: IncomingIM.
void OnInstantMessage(const ReportContext& ctx, int index, const codec::SnacView& snac);
// 03,0B and 03,0C: one BuddyUpdate per user block, in order, each told to
// the presence observer first.
void OnBuddyArrived(const PresenceContext& ctx, int index, const codec::SnacView& snac);
void OnBuddyDeparted(const PresenceContext& ctx, int index, const codec::SnacView& snac);
// 02,06: IncomingProfile, then IncomingCapabilities when the user has any.
void OnUserInformation(const ReportContext& ctx, int index, const codec::SnacView& snac);

}  // namespace tolvane::messaging
