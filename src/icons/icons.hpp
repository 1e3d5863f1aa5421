// Publishing the user's buddy icon and fetching others' over the web.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::icons {

void UpdateBuddyIcon(detail::Instance& inst, const std::string& icon, bool isPath);
void BARTSend(detail::Instance& inst, std::int32_t type, const std::string& value);
void GetBuddyIcon(detail::Instance& inst, const std::string& userName, const std::string& host, int port);

// Notifications of the icon socket.
void OnIconSocketConnected(detail::Instance& inst);
void OnIconSocketData(detail::Instance& inst);
void OnIconSocketError(detail::Instance& inst, const std::string& description);

}  // namespace tolvane::icons
