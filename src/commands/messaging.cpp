#include "commands/messaging.hpp"

#include "control/not_implemented.hpp"

namespace tolvane::commands {
using detail::Instance;
using detail::NotImplemented;
void SetProfile(Instance&, const std::string&) { NotImplemented("SetProfile"); }
void SendICBMMessage(Instance&, const std::string&, const std::string&) { NotImplemented("SendICBMMessage"); }
void SetIdle(Instance&, std::int32_t) { NotImplemented("SetIdle"); }
void WarnUser(Instance&, const std::string&, bool) { NotImplemented("WarnUser"); }
void SetAway(Instance&, const std::string&) { NotImplemented("SetAway"); }
void ReturnFromAway(Instance&) { NotImplemented("ReturnFromAway"); }
void SetTyping(Instance&, const std::string&, int) { NotImplemented("SetTyping"); }
void SendAIMExpression(Instance&, const std::string&, const std::string&, const std::string&) {
  NotImplemented("SendAIMExpression");
}
void SendIconRequest(Instance&, const std::string&, const std::string&) { NotImplemented("SendIconRequest"); }
void GetProfile(Instance&, const std::string&, int) { NotImplemented("GetProfile"); }
void GetFullInfo(Instance&, const std::string&) { NotImplemented("GetFullInfo"); }
void SetGhostStatus(Instance&, bool) { NotImplemented("SetGhostStatus"); }
}  // namespace tolvane::commands
