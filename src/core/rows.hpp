// The row types the features list their incoming handlers in, and the
// wrappers that turn a feature's handler into a row's entry point.  A
// feature keeps its rows in its own rows.hpp; the engine joins them into
// the one table it dispatches by (engine/handler_map.cpp).
#pragma once

#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "core/context.hpp"

namespace tolvane::core {

enum class ConnectionClass { Authorization, Main, Service };

// Index 0 authorization, 1 main service, 2 and up service connections.
inline ConnectionClass ClassOf(int index) {
  if (index == 0) return ConnectionClass::Authorization;
  if (index == 1) return ConnectionClass::Main;
  return ConnectionClass::Service;
}

inline constexpr ConnectionClass kMain = ConnectionClass::Main;
inline constexpr ConnectionClass kService = ConnectionClass::Service;

// A row's entry point: it builds the handler's own context from the
// instance and calls the handler with it.
using SnacHandler = void (*)(detail::Instance& inst, int index, const codec::SnacView& snac);

struct HandlerRow {
  ConnectionClass cls = ConnectionClass::Main;
  codec::SnacId id;
  SnacHandler handler = nullptr;
};

template <typename Context>
Context ContextType(void (*)(const Context&, int, const codec::SnacView&));
template <typename Context>
Context ContextType(void (*)(const Context&, int));
template <typename Context>
Context ContextType(void (*)(const Context&));

// Call<OnX>: a handler void OnX(const XContext&, int index, const SnacView&)
// as a row's entry point.
template <auto Handler>
void Call(detail::Instance& inst, int index, const codec::SnacView& snac) {
  Handler(detail::ContextOf<decltype(ContextType(Handler))>(inst), index, snac);
}

// Run<SendX>: a ready action void SendX(const XContext&, int index) as a
// service request's action (core/service_requests.hpp); one that reads the
// rates, void SendX(const XContext&, int index, const SnacView& rates), is
// Call<SendX>.
template <auto Action>
void Run(detail::Instance& inst, int index, const codec::SnacView&) {
  Action(detail::ContextOf<decltype(ContextType(Action))>(inst), index);
}

// Tell<OnX>: void OnX(const XContext&) as a service request's dropped
// action.
template <auto Action>
void Tell(detail::Instance& inst) {
  Action(detail::ContextOf<decltype(ContextType(Action))>(inst));
}

}  // namespace tolvane::core
