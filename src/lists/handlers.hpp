// The handler of the stored list's answers.
#pragma once

#include "codec/snac.hpp"
#include "lists/context.hpp"

namespace tolvane::lists {

// Main service connection.
void OnStoredList(const ListContext& ctx, int index, const codec::SnacView& snac);  // 13,06
// 13,0E: one status word per item of the change it answers (the one sent
// with its request id, oldest first).  Each raises ListChangeResult with the
// item's name, type, the change (1 add, 2 update, 3 remove) and the status
// (0: done); an answer the engine sent no change for (an icon item's, one
// the host sent itself) is not reported.  A group or buddy the server added is filed in the
// store (so GetGroupFlag and GetBuddyFlag know it), a buddy it removed is
// forgotten.
void OnStoredListAck(const ListContext& ctx, int index, const codec::SnacView& snac);

}  // namespace tolvane::lists
