// Handlers for the answers to the list, account and search commands.  Each
// gets the connection index and the SNAC as the dispatcher parsed it.
#pragma once

#include "codec/snac.hpp"

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::dispatch {

// Main service connection.
void HandleStoredList(detail::Instance& inst, int index, const codec::SnacView& snac);       // 13,06
void HandleEmailSearchError(detail::Instance& inst, int index, const codec::SnacView& snac);  // 0A,01
void HandleEmailSearchReply(detail::Instance& inst, int index, const codec::SnacView& snac);  // 0A,03
void HandleDirectoryInfo(detail::Instance& inst, int index, const codec::SnacView& snac);     // 02,0C

// Administration and directory-search service connections.
void HandleAdminError(detail::Instance& inst, int index, const codec::SnacView& snac);         // 07,01
void HandleAccountInfoReply(detail::Instance& inst, int index, const codec::SnacView& snac);   // 07,03
void HandleAccountChangeReply(detail::Instance& inst, int index, const codec::SnacView& snac); // 07,05
void HandleConfirmationReply(detail::Instance& inst, int index, const codec::SnacView& snac);  // 07,07
void HandleDirectorySearchReply(detail::Instance& inst, int index, const codec::SnacView& snac); // 0F,03

}  // namespace tolvane::dispatch
