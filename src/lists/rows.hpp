// The stored list's handler rows.
#pragma once

#include "core/rows.hpp"
#include "lists/handlers.hpp"

namespace tolvane::lists {

inline constexpr core::HandlerRow kRows[] = {
    {core::kMain, codec::snac::kStoredList, core::Call<OnStoredList>},
};

}  // namespace tolvane::lists
