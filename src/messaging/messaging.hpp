// Instant messages and the user's own presence, sent on the main service
// connection.
#pragma once

#include "messaging/context.hpp"

#include <cstdint>
#include <string>

namespace tolvane::messaging {

void SetProfile(const MessagingContext& ctx, const std::string& profile);
void SendICBMMessage(const MessagingContext& ctx, const std::string& userName, const std::string& message);
void SetIdle(const MessagingContext& ctx, std::int32_t minutes);
void WarnUser(const MessagingContext& ctx, const std::string& userName, bool anonymous);
void SetAway(const MessagingContext& ctx, const std::string& message);
void ReturnFromAway(const MessagingContext& ctx);
void SetTyping(const MessagingContext& ctx, const std::string& userName, int status);
void SendAIMExpression(const MessagingContext& ctx, const std::string& userName, const std::string& expression,
                       const std::string& message);
void GetProfile(const MessagingContext& ctx, const std::string& userName, int requestType);
void GetFullInfo(const MessagingContext& ctx, const std::string& userName);
void SetGhostStatus(const MessagingContext& ctx, bool ghost);

}  // namespace tolvane::messaging
