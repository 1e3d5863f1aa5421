#include "commands/buddy_list.hpp"

#include "control/not_implemented.hpp"

namespace tolvane::commands {
using detail::Instance;
using detail::NotImplemented;
void AddBuddy(Instance&, const std::string&, const std::string&, const std::string&) { NotImplemented("AddBuddy"); }
void RemoveBuddy(Instance&, const std::string&, std::int32_t, std::int32_t) { NotImplemented("RemoveBuddy"); }
void BlockUser(Instance&, const std::string&) { NotImplemented("BlockUser"); }
void UnblockUser(Instance&, const std::string&) { NotImplemented("UnblockUser"); }
void SetPrivacy(Instance&, int) { NotImplemented("SetPrivacy"); }
std::string GetGroupFlag(const Instance&, const std::string&) { NotImplemented("GetGroupFlag"); }
std::string GetMainGroupFlag(const Instance&) { NotImplemented("GetMainGroupFlag"); }
}  // namespace tolvane::commands
