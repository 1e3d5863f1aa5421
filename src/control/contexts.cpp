/*
 * Builds each subsystem's context from the members of one Instance. Return types cannot select an
 * overload, so the empty Tag argument does, and the ContextOf<X>(inst) template supplies it. The
 * braces fill the members by position, so their order must follow the declaration of the context.
 */
#include "control/contexts.hpp"

#include "commands/command_contexts.hpp"
#include "control/instance.hpp"
#include "dispatch/dispatch_context.hpp"
#include "icons/icon_context.hpp"
#include "peer/peer_context.hpp"
#include "peer/rendezvous_context.hpp"
#include "signon/signon_context.hpp"

namespace tolvane::detail {

// The command contexts hold references, so making one copies no state, and it must not outlive the
// instance.
commands::AdminContext ContextOf(Instance& i, Tag<commands::AdminContext>) {
  return {i.net, i.events, i.settings, i.requests, i.admin};
}

// i.chat becomes the member called rooms.
commands::ChatContext ContextOf(Instance& i, Tag<commands::ChatContext>) {
  return {i.net, i.events, i.requests, i.chat, i.signon};
}

commands::ListContext ContextOf(Instance& i, Tag<commands::ListContext>) { return {i.net, i.events, i.buddies}; }

// props is bound as const: messaging commands read the properties but cannot change them.
commands::MessagingContext ContextOf(Instance& i, Tag<commands::MessagingContext>) {
  return {i.net, i.props, i.icons};
}

dispatch::DispatchContext ContextOf(Instance& i, Tag<dispatch::DispatchContext>) { return {i.events, i.requests}; }

dispatch::ReportContext ContextOf(Instance& i, Tag<dispatch::ReportContext>) { return {i.events}; }

dispatch::PresenceContext ContextOf(Instance& i, Tag<dispatch::PresenceContext>) { return {i.events, i.icons}; }

icons::IconContext ContextOf(Instance& i, Tag<icons::IconContext>) {
  return {i.net, i.events, i.settings, i.requests, i.icons};
}

peer::PeerContext ContextOf(Instance& i, Tag<peer::PeerContext>) {
  return {i.net, i.events, i.settings, i.props, i.peers, i.transfer};
}

// Made of two complete contexts, both taken from the same instance.
peer::RendezvousContext ContextOf(Instance& i, Tag<peer::RendezvousContext>) {
  return {ContextOf<peer::PeerContext>(i), ContextOf<icons::IconContext>(i)};
}

signon::SignonContext ContextOf(Instance& i, Tag<signon::SignonContext>) {
  return {i.net, i.events, i.settings, i.props, i.signon, i.requests};
}

}  // namespace tolvane::detail
