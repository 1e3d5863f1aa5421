// A service connection from its first SNAC to the request it was opened for.
#include "signon/handlers.hpp"
#include "signon/rate_classes.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {

// The server's reply to these versions is what makes OnRateTrigger ask for the rates.
void OnServiceServerReady(const SignonContext& ctx, int index, const codec::SnacView&) {
  ctx.net.SendPacket(index, 2, BuildServiceFamilyVersions());
}

void OnServiceRateInformation(const SignonContext& ctx, int index, const codec::SnacView& snac) {
  // Set before the sends below, so that they already fall under the new classes.
  PaceByRates(ctx.net, index, snac.body);
  const core::ServiceRequest* request = ctx.requests.Find(index);
  ctx.net.SendPacket(index, 2, BuildRateAcknowledgement());
  // A request with ownClientReady holds back the ready SNAC here; an index with no request
  // recorded still gets it.
  if (request == nullptr || !request->ownClientReady) ctx.net.SendPacket(index, 2, BuildServiceClientReady());
}

void OnServiceRateChange(const SignonContext& ctx, int index, const codec::SnacView& snac) {
  UpdatePacing(ctx.net, index, snac.body);
}

}  // namespace tolvane::signon
