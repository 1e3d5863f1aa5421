// Chat navigation and chat room handler rows (0E,02 room information is
// ignored).
#pragma once

#include "chat/handlers.hpp"
#include "core/rows.hpp"

namespace tolvane::chat {

inline constexpr core::HandlerRow kRows[] = {
    {core::kService, codec::snac::kChatNavInfo, core::Call<OnNavigationInfo>},
    {core::kService, codec::snac::kUsersJoined, core::Call<OnUsersJoined>},
    {core::kService, codec::snac::kUsersLeft, core::Call<OnUsersLeft>},
    {core::kService, codec::snac::kIncomingChatMessage, core::Call<OnRoomMessage>},
};

}  // namespace tolvane::chat
