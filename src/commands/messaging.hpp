// Instant messages and the user's own presence, sent on the main service
// connection.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::commands {

void SetProfile(detail::Instance& inst, const std::string& profile);
void SendICBMMessage(detail::Instance& inst, const std::string& userName, const std::string& message);
void SetIdle(detail::Instance& inst, std::int32_t minutes);
void WarnUser(detail::Instance& inst, const std::string& userName, bool anonymous);
void SetAway(detail::Instance& inst, const std::string& message);
void ReturnFromAway(detail::Instance& inst);
void SetTyping(detail::Instance& inst, const std::string& userName, int status);
void SendAIMExpression(detail::Instance& inst, const std::string& userName, const std::string& expression,
                       const std::string& message);
void SendIconRequest(detail::Instance& inst, const std::string& userName, const std::string& message);
void GetProfile(detail::Instance& inst, const std::string& userName, int requestType);
void GetFullInfo(detail::Instance& inst, const std::string& userName);
void SetGhostStatus(detail::Instance& inst, bool ghost);

}  // namespace tolvane::commands
