// What the messaging and presence commands and handlers work with.
#pragma once

#include "codec/userinfo.hpp"
#include "core/context.hpp"
#include "core/event_sink.hpp"
#include "core/properties.hpp"
#include "net/connections.hpp"

#include <tolvane/settings.hpp>

#include <string>

namespace tolvane::messaging {

// Messages and the user's own presence.
struct MessagingContext {
  net::Connections& net;
  const core::Properties& props;
  const TolvaneSettings& settings;  // the text mode
};
MessagingContext ContextOf(detail::Instance& inst, detail::Tag<MessagingContext>);

// Handlers that read a SNAC and raise events, nothing else.
struct ReportContext {
  core::EventSink& events;
  const TolvaneSettings& settings;  // the text mode
};
ReportContext ContextOf(detail::Instance& inst, detail::Tag<ReportContext>);

// Told of each user block of a presence report before it is reported, so a
// feature above can keep what it needs of it (the buddy icons keep each
// buddy's icon hash and give it back for BuddyPresence: empty when the block
// names none).  Either may be null.
struct PresenceObserver {
  void* owner = nullptr;
  std::string (*arrived)(void* owner, const codec::UserInfo& user) = nullptr;
  void (*departed)(void* owner, const std::string& userName) = nullptr;
};

// Presence reports.
struct PresenceContext {
  core::EventSink& events;
  PresenceObserver observer;
};
PresenceContext ContextOf(detail::Instance& inst, detail::Tag<PresenceContext>);

}  // namespace tolvane::messaging
