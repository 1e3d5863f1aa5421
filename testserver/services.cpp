// Everything the loopback server answers, top to bottom.  A file that adds
// handlers gets one line here (and its declaration in services.hpp).
#include "testserver/services.hpp"

namespace tolvane::testserver {

void RegisterServices(Registry& registry) {
  // The main service (BOS) connection.
  RegisterGenericHandlers(registry);        // 01: set-up, own info, client ready, idle, status, 01,04
  RegisterLocationHandlers(registry);       // 02: rights, profile and away message, user info queries
  RegisterDirectoryInfoHandlers(registry);  // 02,09 and 02,0B: directory information
  RegisterBuddyHandlers(registry);          // 03,02 and 09,02: buddy and privacy rights
  RegisterIcbmHandlers(registry);           // 04: messages, typing, client errors, warnings
  RegisterEmailLookupHandlers(registry);    // 0A,02: search by e-mail address
  RegisterSsiHandlers(registry);            // 13: the server-stored list

  // Services, each on connections of its own.
  RegisterAdminService(registry);            // 07: account information and changes
  RegisterChatNavigationService(registry);   // 0D: exchanges, room creation and lookup
  RegisterChatRoomService(registry);         // 0E: chat rooms (and their sign-off hook)
  RegisterDirectorySearchService(registry);  // 0F: search by interest or directory fields
  RegisterBartService(registry);             // 10: buddy art, icons by their MD5
}

}  // namespace tolvane::testserver
