// The sign-on feature's handler rows.  01,05 and 02,03 on the main
// connection and 01,07 on a service connection are shared with other
// features: the engine's own rows call the sign-on handlers for them
// (engine/handler_map.cpp).
#pragma once

#include "core/rows.hpp"
#include "signon/handlers.hpp"

namespace tolvane::signon {

inline constexpr core::HandlerRow kRows[] = {
    // Main service connection: set-up, service control and the sign-on's end.
    {core::kMain, codec::snac::kServerReady, core::Call<OnMainServerReady>},
    {core::kMain, codec::snac::kRateInfo, core::Call<OnMainRateInformation>},
    {core::kMain, codec::snac::kRateChange, core::Call<OnRateChange>},
    {core::kMain, codec::snac::kWarningLevel, core::Call<OnWarningLevel>},
    {core::kMain, codec::snac::kMessageOfTheDay, core::Call<OnRateTrigger>},
    {core::kMain, codec::snac::kVersionsReply, core::Call<OnRateTrigger>},
    // Service connections.
    {core::kService, codec::snac::kServerReady, core::Call<OnServiceServerReady>},
    {core::kService, codec::snac::kVersionsReply, core::Call<OnRateTrigger>},
    {core::kService, codec::snac::kRateChange, core::Call<OnServiceRateChange>},
};

}  // namespace tolvane::signon
