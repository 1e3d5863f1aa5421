// Editing the server-stored list and looking up its groups.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::commands {

void AddBuddy(detail::Instance& inst, const std::string& buddy, const std::string& groupId,
              const std::string& buddyFlag);
void RemoveBuddy(detail::Instance& inst, const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag);
void BlockUser(detail::Instance& inst, const std::string& userName);
void UnblockUser(detail::Instance& inst, const std::string& userName);
void SetPrivacy(detail::Instance& inst, int privacyType);
std::string GetGroupFlag(const detail::Instance& inst, const std::string& name);
std::string GetMainGroupFlag(const detail::Instance& inst);

}  // namespace tolvane::commands
