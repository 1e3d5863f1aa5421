// Who handles which incoming SNAC, by connection class and command, and
// what a ready service connection does, by the kind of its request record.
// The rows themselves are in handler_map.cpp, one table for the engine.
#pragma once

#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "dispatch/request_table.hpp"

#include <span>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::dispatch {

enum class ConnectionClass { Authorization, Main, Service };

// Index 0 authorization, 1 main service, 2 and up service connections.
ConnectionClass ClassOf(int index);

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

// The handler of a command on a connection class, or null.  The
// authorization connection has no rows: sign-on takes its frames whole.
SnacHandler FindHandler(ConnectionClass cls, codec::SnacId id);
// The action for a request kind, or null.
ServiceAction FindServiceAction(RequestKind kind);

// Every row, sorted by connection class and command.
std::span<const HandlerRow> HandlerRows();
std::span<const ServiceActionRow> ServiceActionRows();

}  // namespace tolvane::dispatch
