// The one table the engine dispatches incoming SNACs by: every feature's
// rows (its rows.hpp) joined with the engine's own, for the commands that
// more than one feature takes part in.  A (connection class, command) pair
// has at most one row; a second does not compile.
#pragma once

#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "core/rows.hpp"
#include "rendezvous/incoming.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace tolvane::detail {

using core::ConnectionClass;
using core::HandlerRow;
using core::SnacHandler;

// Commands of families 0..kDirectFamilies-1 with subtypes
// 0..kDirectSubtypes-1 (every row today) are found by one index into a
// table per connection class (main, service); a row outside that range is
// found by a search of the sorted rows.
inline constexpr std::size_t kDirectFamilies = 0x20;
inline constexpr std::size_t kDirectSubtypes = 0x40;
using DirectHandlerTable =
    std::array<std::array<std::array<SnacHandler, kDirectSubtypes>, kDirectFamilies>, 2>;
extern const DirectHandlerTable kDirectHandlers;
// The search of the sorted rows.
SnacHandler FindSortedHandler(ConnectionClass cls, codec::SnacId id);

// The handler of a command on a connection class, or null.  The
// authorization connection has no rows: sign-on takes its frames whole.
inline SnacHandler FindHandler(ConnectionClass cls, codec::SnacId id) {
  if (cls != ConnectionClass::Authorization && id.family < kDirectFamilies && id.subtype < kDirectSubtypes)
    return kDirectHandlers[cls == ConnectionClass::Main ? 0 : 1][id.family][id.subtype];
  return FindSortedHandler(cls, id);
}

// Every row, sorted by connection class and command.
std::span<const HandlerRow> HandlerRows();
// The rendezvous kinds the features own, in the order a refusal asks them.
std::span<const rendezvous::KindRow> RendezvousKinds();

}  // namespace tolvane::detail
