// Incoming rendezvous messages: the channel-2 case of 04,07, routed by the
// capability of its rendezvous block to the feature that owns that kind,
// and 04,0B refusals of our proposals, routed by cookie.  Each feature that
// owns a kind lists one KindRow in its rows.hpp; the engine joins them
// (engine/handler_map.cpp).
#pragma once

#include "codec/snac.hpp"
#include "core/context.hpp"
#include "rendezvous/context.hpp"
#include "rendezvous/rendezvous_block.hpp"

#include <string>
#include <string_view>

namespace tolvane::rendezvous {

// A message of the row's kind, taken apart.
using KindHandler = void (*)(detail::Instance& inst, const RendezvousMessage& message);
// A refusal of one of our proposals: true when the cookie was the feature's.
using RefusalHandler = bool (*)(detail::Instance& inst, const std::string& cookie, const std::string& name);

struct KindRow {
  std::string_view guid;  // the capability, as GUID text (capabilities.hpp)
  KindHandler message = nullptr;
  RefusalHandler refusal = nullptr;  // null: the kind has no proposals of ours to refuse
};

template <typename Context>
Context KindContextType(void (*)(const Context&, const RendezvousMessage&));
template <typename Context>
Context RefusalContextType(bool (*)(const Context&, const std::string&, const std::string&));

// OnKind<OnX> / OnRefusal<OnXRefusal>: a feature's handler as a row's entry.
template <auto Handler>
void OnKind(detail::Instance& inst, const RendezvousMessage& message) {
  Handler(detail::ContextOf<decltype(KindContextType(Handler))>(inst), message);
}
template <auto Handler>
bool OnRefusal(detail::Instance& inst, const std::string& cookie, const std::string& name) {
  return Handler(detail::ContextOf<decltype(RefusalContextType(Handler))>(inst), cookie, name);
}

// A message whose capability no feature owns: IncomingRendevousRequest.
void ReportOtherProposal(const RendezvousContext& ctx, const RendezvousMessage& message);

// 04,0B: cookie, channel, the refusing user's name, reason.  False for a
// refusal on another channel than 2.
struct Refusal {
  std::string cookie;
  std::string name;
};
bool ParseRefusal(const codec::SnacView& snac, Refusal& out);

}  // namespace tolvane::rendezvous
