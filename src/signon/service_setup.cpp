#include "signon/service_setup.hpp"

#include "control/instance.hpp"
#include "dispatch/handler_table.hpp"
#include "dispatch/registrations.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"
#include "signon/setup_handlers.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {

void SendCookieGreeting(detail::Instance& inst, int index) {
  const std::string& cookie = index == net::kMainIndex ? inst.signon.mainCookie : inst.signon.pendingServiceCookie;
  net::SendPacket(inst, index, 1, CookieGreeting(cookie));
}

void RequestService(detail::Instance& inst, std::uint16_t family) {
  net::SendPacket(inst, net::kMainIndex, 2, ServiceRequest(family));
}

void RegisterServiceSetupHandlers(dispatch::HandlerTable& table) {
  using dispatch::ConnectionClass;
  const ConnectionClass main = ConnectionClass::Main;
  table.Add(main, 0x0001, 0x0003, OnMainServerReady);
  table.Add(main, 0x0001, 0x0005, OnServiceRedirect);
  table.Add(main, 0x0001, 0x0007, OnMainRateInformation);
  table.Add(main, 0x0001, 0x000A, OnRateChange);
  table.Add(main, 0x0001, 0x0010, OnWarningLevel);
  table.Add(main, 0x0001, 0x0013, OnRateTrigger);
  table.Add(main, 0x0001, 0x0018, OnRateTrigger);
  table.Add(main, 0x0001, 0x0021, OnIconTrigger);
  table.Add(main, 0x0013, 0x000E, OnIconTrigger);
  table.Add(main, 0x0002, 0x0003, OnLocationRights);

  const ConnectionClass service = ConnectionClass::Service;
  table.Add(service, 0x0001, 0x0003, OnServiceServerReady);
  table.Add(service, 0x0001, 0x0007, OnServiceRateInformation);
  table.Add(service, 0x0001, 0x0018, OnRateTrigger);
}

}  // namespace tolvane::signon
