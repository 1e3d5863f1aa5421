// The handler of the stored list's answers.
#pragma once

#include "codec/snac.hpp"
#include "lists/context.hpp"

namespace tolvane::lists {

// Main service connection.
void OnStoredList(const ListContext& ctx, int index, const codec::SnacView& snac);  // 13,06

}  // namespace tolvane::lists
