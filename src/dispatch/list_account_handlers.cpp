/*
 * Enters the handlers for stored-list, search, directory and account replies into the shared
 * table, grouped by the connection class they arrive on.
 */
#include "dispatch/list_account_handlers.hpp"

#include "dispatch/handler_table.hpp"
#include "dispatch/registrations.hpp"

namespace tolvane::dispatch {

void RegisterListAndAccountHandlers(HandlerTable& table) {
  constexpr auto kMain = ConnectionClass::Main;
  table.Add(kMain, 0x0013, 0x0006, HandleStoredList);
  table.Add(kMain, 0x000A, 0x0001, HandleEmailSearchError);
  table.Add(kMain, 0x000A, 0x0003, HandleEmailSearchReply);
  table.Add(kMain, 0x0002, 0x000C, HandleDirectoryInfo);

  // The class is part of the key, so a lookup for the main connection does not find these rows.
  constexpr auto kService = ConnectionClass::Service;
  table.Add(kService, 0x0007, 0x0001, HandleAdminError);
  table.Add(kService, 0x0007, 0x0003, HandleAccountInfoReply);
  table.Add(kService, 0x0007, 0x0005, HandleAccountChangeReply);
  table.Add(kService, 0x0007, 0x0007, HandleConfirmationReply);
  table.Add(kService, 0x000F, 0x0003, HandleDirectorySearchReply);
}

}  // namespace tolvane::dispatch
