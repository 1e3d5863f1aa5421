// A service connection from its first SNAC to the request it was opened for.
#include "signon/handlers.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {

void OnServiceServerReady(const SignonContext& ctx, int index, const codec::SnacView&) {
  ctx.net.SendPacket(index, 2, BuildServiceFamilyVersions());
}

void OnServiceRateInformation(const SignonContext& ctx, int index, const codec::SnacView&) {
  const core::ServiceRequest* request = ctx.requests.Find(index);
  ctx.net.SendPacket(index, 2, BuildRateAcknowledgement());
  if (request == nullptr || !request->ownClientReady) ctx.net.SendPacket(index, 2, BuildServiceClientReady());
}

}  // namespace tolvane::signon
