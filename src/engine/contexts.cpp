// The one place that knows how an instance makes each feature's context.
#include "admin/context.hpp"
#include "chat/context.hpp"
#include "directim/context.hpp"
#include "directim/direct_im.hpp"
#include "engine/instance.hpp"
#include "icons/context.hpp"
#include "icons/icons.hpp"
#include "lists/context.hpp"
#include "messaging/context.hpp"
#include "rendezvous/context.hpp"
#include "session/context.hpp"
#include "signon/context.hpp"
#include "transfer/context.hpp"
#include "transfer/file_transfer.hpp"

namespace tolvane {

using detail::Instance;
using detail::Tag;

namespace signon {
SignonContext ContextOf(Instance& i, Tag<SignonContext>) {
  return {i.net, i.events, i.settings, i.props, i.signon, i.requests};
}
}  // namespace signon

namespace messaging {
MessagingContext ContextOf(Instance& i, Tag<MessagingContext>) { return {i.net, i.props, i.settings}; }
ReportContext ContextOf(Instance& i, Tag<ReportContext>) { return {i.events, i.settings}; }
// The buddy icons keep the hash each buddy's presence names; a departure
// also drops the proposals the user left waiting for our answer (direct IM,
// a file offer).
PresenceContext ContextOf(Instance& i, Tag<PresenceContext>) {
  return {i.events,
          {&i,
           [](void* inst, const codec::UserInfo& user) {
             return icons::NoteArrival(static_cast<Instance*>(inst)->icons, user);
           },
           [](void* inst, const std::string& userName) {
             Instance& in = *static_cast<Instance*>(inst);
             icons::NoteDeparture(in.icons, userName);
             directim::ForgetProposalsFrom(detail::ContextOf<directim::DirectImContext>(in), userName);
             transfer::ForgetOfferFrom(detail::ContextOf<transfer::TransferContext>(in), userName);
           }}};
}
}  // namespace messaging

namespace lists {
ListContext ContextOf(Instance& i, Tag<ListContext>) { return {i.net, i.events, i.buddies}; }
}  // namespace lists

namespace admin {
AdminContext ContextOf(Instance& i, Tag<AdminContext>) { return {i.net, i.events, i.settings, i.requests, i.admin}; }
}  // namespace admin

namespace chat {
ChatContext ContextOf(Instance& i, Tag<ChatContext>) {
  return {i.net, i.events, i.requests, i.chat, i.signon, i.settings};
}
}  // namespace chat

namespace rendezvous {
RendezvousContext ContextOf(Instance& i, Tag<RendezvousContext>) {
  return {i.net, i.events, i.settings, i.props, i.proposals};
}
}  // namespace rendezvous

namespace directim {
DirectImContext ContextOf(Instance& i, Tag<DirectImContext>) {
  return {i.net, i.events, i.settings, i.props, i.peers, i.proposals};
}
}  // namespace directim

namespace transfer {
TransferContext ContextOf(Instance& i, Tag<TransferContext>) {
  return {i.net, i.events, i.settings, i.props, i.transfer, i.proposals};
}
}  // namespace transfer

namespace icons {
IconContext ContextOf(Instance& i, Tag<IconContext>) { return {i.net, i.events, i.settings, i.requests, i.icons}; }
}  // namespace icons

namespace session {
SessionContext ContextOf(Instance& i, Tag<SessionContext>) {
  return {i.net,    i.events,   i.settings, i.props, i.session,
          i.signon, i.requests, i,          [](Instance& inst) { inst.SignOnAgain(); }};
}
}  // namespace session

}  // namespace tolvane
