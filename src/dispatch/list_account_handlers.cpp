#include "dispatch/registrations.hpp"

namespace tolvane::dispatch {
void RegisterListAndAccountHandlers(HandlerTable&) {}
}  // namespace tolvane::dispatch
