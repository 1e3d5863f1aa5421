// The narrow views of an instance that the subsystems work with.  Each
// subsystem declares the context it needs next to its code; only the
// control layer (control/contexts.cpp) knows how an instance makes one.
#pragma once

namespace tolvane::commands {
struct AdminContext;
struct ChatContext;
struct ListContext;
struct MessagingContext;
}  // namespace tolvane::commands
namespace tolvane::dispatch {
struct DispatchContext;
struct PresenceContext;
struct ReportContext;
}  // namespace tolvane::dispatch
namespace tolvane::icons {
struct IconContext;
}
namespace tolvane::peer {
struct PeerContext;
struct RendezvousContext;
}  // namespace tolvane::peer
namespace tolvane::signon {
struct SignonContext;
}

namespace tolvane::detail {

struct Instance;

template <typename Context>
struct Tag {};

commands::AdminContext ContextOf(Instance& inst, Tag<commands::AdminContext>);
commands::ChatContext ContextOf(Instance& inst, Tag<commands::ChatContext>);
commands::ListContext ContextOf(Instance& inst, Tag<commands::ListContext>);
commands::MessagingContext ContextOf(Instance& inst, Tag<commands::MessagingContext>);
dispatch::DispatchContext ContextOf(Instance& inst, Tag<dispatch::DispatchContext>);
dispatch::ReportContext ContextOf(Instance& inst, Tag<dispatch::ReportContext>);
dispatch::PresenceContext ContextOf(Instance& inst, Tag<dispatch::PresenceContext>);
icons::IconContext ContextOf(Instance& inst, Tag<icons::IconContext>);
peer::PeerContext ContextOf(Instance& inst, Tag<peer::PeerContext>);
peer::RendezvousContext ContextOf(Instance& inst, Tag<peer::RendezvousContext>);
signon::SignonContext ContextOf(Instance& inst, Tag<signon::SignonContext>);

// The same, written ContextOf<X>(inst).
template <typename Context>
Context ContextOf(Instance& inst) {
  return ContextOf(inst, Tag<Context>{});
}

}  // namespace tolvane::detail
