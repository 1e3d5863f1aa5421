#include "commands/messaging.hpp"

#include "codec/random.hpp"
#include "commands/messaging_packets.hpp"
#include "control/instance.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"

namespace tolvane::commands {
namespace {
void SendOnMain(detail::Instance& inst, const std::string& snac) { net::SendPacket(inst, net::kMainIndex, 2, snac); }
}  // namespace

void SendICBMMessage(detail::Instance& inst, const std::string& userName, const std::string& message) {
  SendOnMain(inst, BuildInstantMessage(codec::NewMessageCookie(), userName, message));
}

void SendIconRequest(detail::Instance& inst, const std::string& userName, const std::string& message) {
  inst.icons.iconUser = userName;
  SendOnMain(inst, BuildIconRequest(codec::NewMessageCookie(), userName, message));
}

void SendAIMExpression(detail::Instance& inst, const std::string& userName, const std::string& expression,
                       const std::string& message) {
  SendOnMain(inst, BuildAimExpression(codec::NewMessageCookie(), userName, expression, message));
}

void GetProfile(detail::Instance& inst, const std::string& userName, int requestType) {
  SendOnMain(inst, BuildUserInfoRequest(userName, requestType));
}

void GetFullInfo(detail::Instance& inst, const std::string& userName) { GetProfile(inst, userName, 5); }

void WarnUser(detail::Instance& inst, const std::string& userName, bool anonymous) {
  SendOnMain(inst, BuildWarning(userName, anonymous));
}

void SetIdle(detail::Instance& inst, std::int32_t minutes) { SendOnMain(inst, BuildIdle(minutes)); }

void SetTyping(detail::Instance& inst, const std::string& userName, int status) {
  SendOnMain(inst, BuildTyping(userName, status));
}

void SetAway(detail::Instance& inst, const std::string& message) { SendOnMain(inst, BuildAway(message)); }

void ReturnFromAway(detail::Instance& inst) { SetAway(inst, ""); }

void SetProfile(detail::Instance& inst, const std::string& profile) {
  SendOnMain(inst, BuildProfile(profile, inst.props.secureId));
}

void SetGhostStatus(detail::Instance& inst, bool ghost) { SendOnMain(inst, BuildGhostStatus(ghost)); }

}  // namespace tolvane::commands
