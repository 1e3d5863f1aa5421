// Rendezvous proposals carried as channel-2 messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peer/peer_context.hpp"

namespace tolvane::peer {

// On return props.lastMessageCookie holds the cookie of this proposal, the value CancelReq takes
// as requestId.
void SendDirectIMRequest(const PeerContext& ctx, const std::string& userName, const std::string& ip);
void SendGameRequest(const PeerContext& ctx, const std::string& userName, const std::string& gameName,
                     const std::string& gameUrl, const std::string& message);
void SendVideoRequest(const PeerContext& ctx, const std::string& userName);
void SendTalkRequest(const PeerContext& ctx, const std::string& userName);
void SendChatInvite(const PeerContext& ctx, const std::string& userName, const std::string& message,
                    const std::string& roomName, int roomExchange, bool joinToo);
// Leaves props.lastMessageCookie unchanged, so the cookie there still belongs to an earlier
// request.
void SendBuddyList(const PeerContext& ctx, const std::string& userName, const std::string& group,
                   const std::vector<std::string>& buddies);
void GetFileRequest(const PeerContext& ctx, const std::string& userName);
void SendFile(const PeerContext& ctx, const std::string& userName, const std::string& filePath,
              const std::string& fileName, const std::string& message, std::int32_t fileBytes,
              const std::string& ip);
// requestId is the raw cookie of the proposal, which also goes into the packet as it stands. The
// capability sent is the remembered one, or direct IM when none is remembered.
void CancelReq(const PeerContext& ctx, const std::string& requestId, const std::string& userName);
// Picks the proposal by the user's name; no cookie is passed.
void AcceptDC(const PeerContext& ctx, const std::string& userName);
void RejectDC(const PeerContext& ctx, const std::string& userName);

}  // namespace tolvane::peer
