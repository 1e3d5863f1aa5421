// A service connection from its first SNAC to the request it was opened for.
#include "codec/names.hpp"
#include "control/instance.hpp"
#include "dispatch/handler_table.hpp"
#include "net/connections.hpp"
#include "signon/setup_handlers.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {

void OnServiceServerReady(detail::Instance& inst, int index, const codec::SnacView&) {
  net::SendPacket(inst, index, 2, ServiceFamilyVersions());
}

void OnServiceRateInformation(detail::Instance& inst, int index, const codec::SnacView&) {
  net::SendPacket(inst, index, 2, RateAcknowledgement());
  const std::string kind = inst.requests.At(index).kind;
  // Chat navigation sends its client ready itself, after its own rights.
  if (codec::NormalizeName(kind) != "chat") net::SendPacket(inst, index, 2, ServiceClientReady());
  if (dispatch::ServiceAction action = dispatch::Handlers().FindServiceAction(kind)) action(inst, index);
}

}  // namespace tolvane::signon
