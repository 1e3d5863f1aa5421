// Publishing the user's buddy icon and fetching others' over the web.
#pragma once

#include "codec/snac.hpp"
#include "icons/icon_context.hpp"
#include "peer/rendezvous_block.hpp"

#include <cstdint>
#include <string>

namespace tolvane::icons {

void UpdateBuddyIcon(const IconContext& ctx, const std::string& icon, bool isPath);
void BARTSend(const IconContext& ctx, std::int32_t type, const std::string& value);
void GetBuddyIcon(const IconContext& ctx, const std::string& userName, const std::string& host, int port);

// 01,21 and 13,0E on the main service connection: an icon waiting for
// upload asks for the buddy-art service, every time.
void OnIconTrigger(const IconContext& ctx, int index, const codec::SnacView& snac);

// Notifications of the icon socket.
void OnIconSocketConnected(const IconContext& ctx);
void OnIconSocketData(const IconContext& ctx, const std::string& chunk);
void OnIconSocketError(const IconContext& ctx, const std::string& description);

// An incoming channel-2 message whose block carries the buddy-icon
// capability.
void HandleIconRendezvous(const IconContext& ctx, const peer::RendezvousMessage& message);

}  // namespace tolvane::icons
