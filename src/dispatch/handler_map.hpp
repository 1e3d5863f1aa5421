// Who handles which incoming SNAC, by connection class and command, and
// what a ready service connection does, by the kind of its request record.
// The rows themselves are in handler_map.cpp, one table for the engine.
#pragma once

#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "dispatch/request_table.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::dispatch {

enum class ConnectionClass { Authorization, Main, Service };

// Index 0 authorization, 1 main service, 2 and up service connections.
inline ConnectionClass ClassOf(int index) {
  if (index == 0) return ConnectionClass::Authorization;
  if (index == 1) return ConnectionClass::Main;
  return ConnectionClass::Service;
}

// A row's entry point: it builds the handler's own context from the
// instance and calls the handler with it.
using SnacHandler = void (*)(detail::Instance& inst, int index, const codec::SnacView& snac);
// Runs when the service connection at index has acknowledged its rates.
using ServiceAction = void (*)(detail::Instance& inst, int index);

struct HandlerRow {
  ConnectionClass cls = ConnectionClass::Main;
  codec::SnacId id;
  SnacHandler handler = nullptr;
};

struct ServiceActionRow {
  RequestKind kind = RequestKind::None;
  ServiceAction action = nullptr;
};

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
// The action for a request kind, or null.
ServiceAction FindServiceAction(RequestKind kind);

// Every row, sorted by connection class and command.
std::span<const HandlerRow> HandlerRows();
std::span<const ServiceActionRow> ServiceActionRows();

}  // namespace tolvane::dispatch
