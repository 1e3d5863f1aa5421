#include "signon/service_setup.hpp"

#include "control/instance.hpp"
#include "control/not_implemented.hpp"
#include "dispatch/registrations.hpp"

namespace tolvane::signon {

void SendCookieGreeting(detail::Instance&, int) {}
void RequestService(detail::Instance&, std::uint16_t) { detail::NotImplemented("service requests"); }
void RegisterServiceSetupHandlers(dispatch::HandlerTable&) {}

}  // namespace tolvane::signon
