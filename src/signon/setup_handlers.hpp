// The SNAC handlers that bring the main and the service connections up.
// Each sends its replies on the connection the SNAC arrived on.
#pragma once

#include "codec/snac.hpp"

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::signon {

// The rate request, at most once per connection: real servers send no 01,13,
// so 01,18 triggers it as well.
void SendRateRequestOnce(detail::Instance& inst, int index);

// Main service connection.
void OnMainServerReady(detail::Instance& inst, int index, const codec::SnacView& snac);     // 01,03
void OnMainRateInformation(detail::Instance& inst, int index, const codec::SnacView& snac);  // 01,07
void OnLocationRights(detail::Instance& inst, int index, const codec::SnacView& snac);       // 02,03
void OnIconTrigger(detail::Instance& inst, int index, const codec::SnacView& snac);          // 01,21, 13,0E
void OnRateChange(detail::Instance& inst, int index, const codec::SnacView& snac);           // 01,0A
void OnWarningLevel(detail::Instance& inst, int index, const codec::SnacView& snac);         // 01,10
void OnServiceRedirect(detail::Instance& inst, int index, const codec::SnacView& snac);      // 01,05

// Both connection classes: 01,13 and 01,18.
void OnRateTrigger(detail::Instance& inst, int index, const codec::SnacView& snac);

// Service connections.
void OnServiceServerReady(detail::Instance& inst, int index, const codec::SnacView& snac);     // 01,03
void OnServiceRateInformation(detail::Instance& inst, int index, const codec::SnacView& snac);  // 01,07

}  // namespace tolvane::signon
