/*
 * Holds two lookups, one from connection class and command to a handler, one from request kind to
 * a service action. Both are filled by RegisterAll on the first call of Handlers and only read
 * after that; a key without an entry gives null.
 */
#include "dispatch/handler_table.hpp"

#include "codec/names.hpp"
#include "dispatch/registrations.hpp"

#include <stdexcept>

namespace tolvane::dispatch {

ConnectionClass ClassOf(int index) {
  if (index == 0) return ConnectionClass::Authorization;
  if (index == 1) return ConnectionClass::Main;
  return ConnectionClass::Service;
}

void HandlerTable::Add(ConnectionClass cls, std::uint16_t family, std::uint16_t subtype, SnacHandler handler) {
  // Family fills the high word and subtype the low one, so 0x0013 and 0x0006 give 0x00130006. Find
  // must build its key the same way.
  const auto key = std::make_pair(cls, (std::uint32_t{family} << 16) | subtype);
  if (!handlers_.emplace(key, handler).second) throw std::logic_error("SNAC handler registered twice");
}

SnacHandler HandlerTable::Find(ConnectionClass cls, std::uint16_t family, std::uint16_t subtype) const {
  const auto it = handlers_.find(std::make_pair(cls, (std::uint32_t{family} << 16) | subtype));
  return it == handlers_.end() ? nullptr : it->second;
}

void HandlerTable::AddServiceAction(const std::string& kind, ServiceAction action) {
  if (!actions_.emplace(codec::NormalizeName(kind), action).second)
    throw std::logic_error("service action registered twice");
}

ServiceAction HandlerTable::FindServiceAction(const std::string& kind) const {
  const auto it = actions_.find(codec::NormalizeName(kind));
  return it == actions_.end() ? nullptr : it->second;
}

const HandlerTable& Handlers() {
  // If registration throws, the static stays uninitialised and the next call runs it again.
  static const HandlerTable table = [] {
    HandlerTable t;
    RegisterAll(t);
    return t;
  }();
  return table;
}

}  // namespace tolvane::dispatch
