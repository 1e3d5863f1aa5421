#include "icons/icons.hpp"

#include "codec/snac_ids.hpp"
#include "control/not_implemented.hpp"
#include "signon/service_setup.hpp"

namespace tolvane::icons {
using detail::NotImplemented;

void UpdateBuddyIcon(const IconContext&, const std::string&, bool) { NotImplemented("UpdateBuddyIcon"); }
void BARTSend(const IconContext&, std::int32_t, const std::string&) { NotImplemented("BARTSend"); }
void GetBuddyIcon(const IconContext&, const std::string&, const std::string&, int) { NotImplemented("GetBuddyIcon"); }

void OnIconTrigger(const IconContext& ctx, int, const codec::SnacView&) {
  if (ctx.icons.HasPendingUpload()) signon::RequestService(ctx.net, codec::family::kBart);
}

// The icon socket is never connected before icon fetching lands.
void OnIconSocketConnected(const IconContext&) {}
void OnIconSocketData(const IconContext&, const std::string&) {}
void OnIconSocketError(const IconContext&, const std::string&) {}

// Icons sent over rendezvous are not taken apart before icon support lands.
void HandleIconRendezvous(const IconContext&, const peer::RendezvousMessage&) {}

}  // namespace tolvane::icons
