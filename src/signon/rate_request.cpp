// The rate request goes out once per connection, on whichever of 01,13 and
// 01,18 comes first: real servers send no 01,13 at all.
#include "control/instance.hpp"
#include "net/connections.hpp"
#include "signon/setup_handlers.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {

void SendRateRequestOnce(detail::Instance& inst, int index) {
  auto& sent = inst.signon.rateRequested;
  const auto slot = static_cast<std::size_t>(index);
  if (sent.test(slot)) return;
  sent.set(slot);
  net::SendPacket(inst, index, 2, RateRequest());
}

void OnRateTrigger(detail::Instance& inst, int index, const codec::SnacView&) { SendRateRequestOnce(inst, index); }

}  // namespace tolvane::signon
