/*
 * Passes one table through each subsystem's registration; a key added twice throws from Add and
 * does not replace the earlier row.
 */
#include "dispatch/registrations.hpp"

#include "dispatch/handler_table.hpp"

namespace tolvane::dispatch {

void RegisterAll(HandlerTable& table) {
  signon::RegisterServiceSetupHandlers(table);
  RegisterPresenceHandlers(table);
  RegisterListAndAccountHandlers(table);
  commands::RegisterAdminServiceActions(table);
  commands::RegisterChatHandlers(table);
  icons::RegisterIconHandlers(table);
}

}  // namespace tolvane::dispatch
