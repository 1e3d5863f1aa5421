// What the loopback server offers, one registration function per file.
// RegisterServices (services.cpp) calls them all, in the order of the table
// there; every Server runs it on its own Registry when it is built.
#pragma once

#include "testserver/registry.hpp"

namespace tolvane::testserver {

// Every service and handler below, on one registry.
void RegisterServices(Registry& registry);

// On the main service (BOS) connection.
void RegisterGenericHandlers(Registry& registry);        // bos_generic.cpp
void RegisterLocationHandlers(Registry& registry);       // bos_location.cpp
void RegisterDirectoryInfoHandlers(Registry& registry);  // directory_info.cpp
void RegisterBuddyHandlers(Registry& registry);          // bos_buddy.cpp
void RegisterIcbmHandlers(Registry& registry);           // bos_icbm.cpp
void RegisterEmailLookupHandlers(Registry& registry);    // email_lookup.cpp
void RegisterSsiHandlers(Registry& registry);            // bos_ssi.cpp

// Services reached through a 01,04 redirect.
void RegisterAdminService(Registry& registry);            // admin_service.cpp
void RegisterChatNavigationService(Registry& registry);   // chat_navigation_service.cpp
void RegisterChatRoomService(Registry& registry);         // chat_service.cpp
void RegisterDirectorySearchService(Registry& registry);  // directory_search_service.cpp
void RegisterBartService(Registry& registry);             // bart_service.cpp

}  // namespace tolvane::testserver
