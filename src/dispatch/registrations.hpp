// Every subsystem that handles incoming SNACs registers its handlers here.
#pragma once

namespace tolvane::dispatch {

class HandlerTable;

void RegisterAll(HandlerTable& table);

}  // namespace tolvane::dispatch

namespace tolvane::signon {
// Greetings answered, versions, rates, rights, set-up, redirects, rate
// changes and warnings.
void RegisterServiceSetupHandlers(dispatch::HandlerTable& table);
}  // namespace tolvane::signon

namespace tolvane::dispatch {
// Messages, presence and user information.
void RegisterPresenceHandlers(HandlerTable& table);
// The stored list, administration replies, searches and directory replies.
void RegisterListAndAccountHandlers(HandlerTable& table);
}  // namespace tolvane::dispatch

namespace tolvane::commands {
// Requests sent on a ready administration or directory-search connection.
void RegisterAdminServiceActions(dispatch::HandlerTable& table);
// The chat navigation and chat room connections.
void RegisterChatHandlers(dispatch::HandlerTable& table);
}  // namespace tolvane::commands

namespace tolvane::icons {
// Icon upload on the buddy-art connection.
void RegisterIconHandlers(dispatch::HandlerTable& table);
}  // namespace tolvane::icons
