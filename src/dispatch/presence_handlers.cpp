#include "dispatch/registrations.hpp"

namespace tolvane::dispatch {
void RegisterPresenceHandlers(HandlerTable&) {}
}  // namespace tolvane::dispatch
