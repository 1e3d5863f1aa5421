/*
 * Registers the message, presence and user information handlers under the main class, so lookups
 * for a service connection do not find these rows.
 */
#include "dispatch/presence_handlers.hpp"

#include "dispatch/handler_table.hpp"
#include "dispatch/registrations.hpp"

namespace tolvane::dispatch {

void RegisterPresenceHandlers(HandlerTable& table) {
  table.Add(ConnectionClass::Main, 0x0004, 0x0007, OnIncomingMessage);
  table.Add(ConnectionClass::Main, 0x0003, 0x000B, OnBuddyArrived);
  table.Add(ConnectionClass::Main, 0x0003, 0x000C, OnBuddyDeparted);
  table.Add(ConnectionClass::Main, 0x0002, 0x0006, OnUserInformation);
}

}  // namespace tolvane::dispatch
