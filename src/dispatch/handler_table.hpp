// Who handles which SNAC: handlers are registered by connection class and
// (family, subtype); actions for a ready service connection are registered by
// the kind of its request record.
#pragma once

#include "codec/snac.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::dispatch {

enum class ConnectionClass { Authorization, Main, Service };

// Index 0 authorization, 1 main service, 2 and up service connections.
ConnectionClass ClassOf(int index);

using SnacHandler = void (*)(detail::Instance& inst, int index, const codec::SnacView& snac);
// Runs when the service connection at index has acknowledged its rates.
using ServiceAction = void (*)(detail::Instance& inst, int index);

class HandlerTable {
 public:
  // A second registration of the same key throws std::logic_error.
  void Add(ConnectionClass cls, std::uint16_t family, std::uint16_t subtype, SnacHandler handler);
  SnacHandler Find(ConnectionClass cls, std::uint16_t family, std::uint16_t subtype) const;

  // Kinds are compared by their screen-name key (blanks removed, lower case).
  void AddServiceAction(const std::string& kind, ServiceAction action);
  ServiceAction FindServiceAction(const std::string& kind) const;

 private:
  std::map<std::pair<ConnectionClass, std::uint32_t>, SnacHandler> handlers_;
  std::map<std::string, ServiceAction> actions_;
};

// The table of the whole engine, built once from every subsystem's
// registrations.
const HandlerTable& Handlers();

}  // namespace tolvane::dispatch
