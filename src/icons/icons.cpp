#include "icons/icons.hpp"

#include "control/not_implemented.hpp"
#include "dispatch/registrations.hpp"

namespace tolvane::icons {
using detail::Instance;
using detail::NotImplemented;
void UpdateBuddyIcon(Instance&, const std::string&, bool) { NotImplemented("UpdateBuddyIcon"); }
void BARTSend(Instance&, std::int32_t, const std::string&) { NotImplemented("BARTSend"); }
void GetBuddyIcon(Instance&, const std::string&, const std::string&, int) { NotImplemented("GetBuddyIcon"); }
// The icon socket is never connected before icon fetching lands.
void OnIconSocketConnected(Instance&) {}
void OnIconSocketData(Instance&) {}
void OnIconSocketError(Instance&, const std::string&) {}
void RegisterIconHandlers(dispatch::HandlerTable&) {}
}  // namespace tolvane::icons
