// The main service connection from the server's first SNAC to LoggedIn.
#include "codec/reader.hpp"
#include "commands/messaging_packets.hpp"
#include "control/instance.hpp"
#include "net/connections.hpp"
#include "signon/service_setup.hpp"
#include "signon/setup_handlers.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {
namespace {
constexpr std::uint16_t kBuddyArtFamily = 0x0010;

void Send(detail::Instance& inst, int index, const std::string& snac) { net::SendPacket(inst, index, 2, snac); }
}  // namespace

void OnMainServerReady(detail::Instance& inst, int index, const codec::SnacView&) {
  Send(inst, index, MainFamilyVersions());
}

void OnMainRateInformation(detail::Instance& inst, int index, const codec::SnacView&) {
  Send(inst, index, RateAcknowledgement());
  Send(inst, index, OwnInformationRequest());
  Send(inst, index, ListRightsRequest());
  Send(inst, index, ListRequest());
  Send(inst, index, RightsRequest(0x0002));
  Send(inst, index, RightsRequest(0x0003));
  Send(inst, index, MessageParametersRequest());
  Send(inst, index, RightsRequest(0x0009));
}

void OnLocationRights(detail::Instance& inst, int index, const codec::SnacView&) {
  Send(inst, index, MessageParameters());
  Send(inst, index, commands::BuildProfile(inst.settings.defaultProfile, inst.props.secureId));
  Send(inst, index, OwnNameQuery(inst.signon.ownScreenName));
  if (inst.props.ghost) Send(inst, index, commands::BuildGhostStatus(true));
  Send(inst, index, MainClientReady());
  const std::string name = inst.signon.ownScreenName;
  inst.Events().LoggedIn(name);
}

void OnIconTrigger(detail::Instance& inst, int, const codec::SnacView&) {
  if (!inst.icons.pendingIcon.empty()) RequestService(inst, kBuddyArtFamily);
}

void OnRateChange(detail::Instance& inst, int, const codec::SnacView& snac) {
  // The notice starts with its message code (1 parameters changed, 2 warning,
  // 3 limited, 4 limit cleared); the rate class and its parameters follow.
  codec::ByteReader r(snac.body);
  switch (r.U16() & 0xFF) {
    case 2:
      inst.Events().RateLimitChange(1, true);
      break;
    case 3:
      inst.Events().RateLimitChange(2, false);
      break;
    case 4:
      inst.Events().RateLimitChange(3, false);
      break;
    default:
      break;
  }
}

void OnWarningLevel(detail::Instance& inst, int, const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  inst.Events().IncomingWarning(static_cast<std::int32_t>(r.U16() / 10));
}

}  // namespace tolvane::signon
