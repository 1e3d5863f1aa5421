// The messaging and presence feature's handler rows.  04,07 is shared with
// the rendezvous kinds: the engine's own row sends channel 1 to
// OnInstantMessage (engine/handler_map.cpp).
#pragma once

#include "core/rows.hpp"
#include "messaging/handlers.hpp"

namespace tolvane::messaging {

inline constexpr core::HandlerRow kRows[] = {
    {core::kMain, codec::snac::kBuddyArrived, core::Call<OnBuddyArrived>},
    {core::kMain, codec::snac::kBuddyDeparted, core::Call<OnBuddyDeparted>},
    {core::kMain, codec::snac::kUserInfo, core::Call<OnUserInformation>},
};

}  // namespace tolvane::messaging
