// The rate request goes out once per connection, on whichever of 01,13 and
// 01,18 comes first: real servers send no 01,13 at all.
#include "signon/handlers.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {

void OnRateTrigger(const SignonContext& ctx, int index, const codec::SnacView&) {
  if (ctx.signon.TakeRateRequest(index)) ctx.net.SendSetupPacket(index, 2, BuildRateRequest());
}

}  // namespace tolvane::signon
