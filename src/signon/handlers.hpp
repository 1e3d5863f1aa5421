// The SNAC handlers that bring the main and the service connections up.
// Each sends its replies on the connection the SNAC arrived on.
#pragma once

#include "codec/snac.hpp"
#include "signon/context.hpp"

namespace tolvane::signon {

// Main service connection.
void OnMainServerReady(const SignonContext& ctx, int index, const codec::SnacView& snac);     // 01,03
void OnMainRateInformation(const SignonContext& ctx, int index, const codec::SnacView& snac);  // 01,07
void OnLocationRights(const SignonContext& ctx, int index, const codec::SnacView& snac);       // 02,03
void OnRateChange(const SignonContext& ctx, int index, const codec::SnacView& snac);           // 01,0A
void OnWarningLevel(const SignonContext& ctx, int index, const codec::SnacView& snac);         // 01,10
void OnServiceRedirect(const SignonContext& ctx, int index, const codec::SnacView& snac);      // 01,05

// 01,07 on either class of connection paces the connection by its classes
// (before its acknowledgement leaves, which is counted too); a body that
// cannot be read leaves the connection unpaced (reported as a Diagnostic)
// and the set-up goes on.

// Both connection classes: 01,13 and 01,18 send the rate request, at most
// once per connection (real servers send no 01,13).
void OnRateTrigger(const SignonContext& ctx, int index, const codec::SnacView& snac);

// Service connections.
void OnServiceServerReady(const SignonContext& ctx, int index, const codec::SnacView& snac);  // 01,03
// 01,07: the rate acknowledgement and the client ready, unless the request
// the connection was opened for sends its own (chat navigation, after its
// rights).  That request's ready action runs after this
// (engine/handler_map.cpp).
void OnServiceRateInformation(const SignonContext& ctx, int index, const codec::SnacView& snac);
// 01,0A: the class's new parameters pace the connection from now on (the
// main connection's also raises RateLimitChange).
void OnServiceRateChange(const SignonContext& ctx, int index, const codec::SnacView& snac);

}  // namespace tolvane::signon
