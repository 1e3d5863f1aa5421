// Rendezvous proposals carried as channel-2 messages, other than direct IM
// and file transfer (whose features own theirs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rendezvous/context.hpp"

namespace tolvane::rendezvous {

void SendGameRequest(const RendezvousContext& ctx, const std::string& userName, const std::string& gameName,
                     const std::string& gameUrl, const std::string& message);
void SendVideoRequest(const RendezvousContext& ctx, const std::string& userName);
void SendTalkRequest(const RendezvousContext& ctx, const std::string& userName);
void SendChatInvite(const RendezvousContext& ctx, const std::string& userName, const std::string& message,
                    const std::string& roomName, int roomExchange, bool joinToo);
void SendBuddyList(const RendezvousContext& ctx, const std::string& userName, const std::string& group,
                   const std::vector<std::string>& buddies);
void GetFileRequest(const RendezvousContext& ctx, const std::string& userName);
// The cancel of one of our proposals (a direct-IM one when its cookie is
// not remembered); the direct-IM side forgets its own proposal after it.
void CancelReq(const RendezvousContext& ctx, const std::string& requestId, const std::string& userName);

}  // namespace tolvane::rendezvous
