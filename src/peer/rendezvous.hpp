// Rendezvous proposals carried as channel-2 messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/snac.hpp"

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::peer {

void SendDirectIMRequest(detail::Instance& inst, const std::string& userName, const std::string& ip);
void SendGameRequest(detail::Instance& inst, const std::string& userName, const std::string& gameName,
                     const std::string& gameUrl, const std::string& message);
void SendVideoRequest(detail::Instance& inst, const std::string& userName);
void SendTalkRequest(detail::Instance& inst, const std::string& userName);
void SendChatInvite(detail::Instance& inst, const std::string& userName, const std::string& message,
                    const std::string& roomName, int roomExchange, bool joinToo);
void SendBuddyList(detail::Instance& inst, const std::string& userName, const std::string& group,
                   const std::vector<std::string>& buddies);
void GetFileRequest(detail::Instance& inst, const std::string& userName);
void SendFile(detail::Instance& inst, const std::string& userName, const std::string& filePath,
              const std::string& fileName, const std::string& message, std::int32_t fileBytes,
              const std::string& ip);
void CancelReq(detail::Instance& inst, const std::string& requestId, const std::string& userName);
void AcceptDC(detail::Instance& inst, const std::string& userName);
void RejectDC(detail::Instance& inst, const std::string& userName);

// An incoming 04,07 on ICBM channel 2 (the whole SNAC).
void HandleRendezvous(detail::Instance& inst, const codec::SnacView& snac);

}  // namespace tolvane::peer
