#include "session/session.hpp"

#include "chat/chat.hpp"
#include "chat/context.hpp"
#include "chat/handlers.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "lists/buddy_list.hpp"
#include "lists/context.hpp"
#include "messaging/context.hpp"
#include "messaging/messaging.hpp"
#include "net/connection_table.hpp"
#include "signon/login_packets.hpp"
#include "signon/service_setup.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tolvane::session {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstDelay{1000};
constexpr milliseconds kLongestDelay{60000};
constexpr double kJitter = 0.2;
// How long one room's join again may take before the next is tried.
constexpr milliseconds kRejoinLimit{15000};

struct EndReason {
  int code;
  const char* text;
};
// The codes of TLV 0x0009 in a sign-off that the servers we know send.
constexpr EndReason kEndReasons[] = {
    {1, "signed on from another location"},
};

// One step of a restore or a stop: a failure is reported, and the next step
// goes on.
template <typename Step>
void Attempt(const SessionContext& ctx, Step&& step) noexcept {
  try {
    step();
  } catch (const std::exception& e) {
    ctx.net.Report(net::kMainIndex, "session", e.what());
  } catch (...) {
    ctx.net.Report(net::kMainIndex, "session", "unknown exception");
  }
}

void CancelTimers(const SessionContext& ctx) noexcept {
  const SessionState::Timers timers = ctx.session.Stop();
  if (timers.attempt != 0) ctx.net.CancelTimer(timers.attempt);
  if (timers.deadline != 0) ctx.net.CancelTimer(timers.deadline);
  if (timers.join != 0) ctx.net.CancelTimer(timers.join);
}

void CancelRejoins(const SessionContext& ctx) noexcept {
  if (const TimerId limit = ctx.session.ClearRejoins()) ctx.net.CancelTimer(limit);
  ctx.requests.SetRestoring(false);
}

void JoinNextRoom(const SessionContext& ctx);

// The time limit of one room's join or one service request, after which
// the next is tried.
void LimitTheStep(const SessionContext& ctx) {
  ctx.session.SetJoinTimer(ctx.net.StartTimer(net::kMainIndex, kRejoinLimit, [ctx] {
    ctx.session.SetJoinTimer(0);
    JoinNextRoom(ctx);
  }));
}

// Asks for the next service request that waited for the session (the
// host's administration or directory command, a buddy-art download),
// once every room is joined again.
void AskNextDeferred(const SessionContext& ctx) {
  while (std::optional<core::DeferredService> waited = ctx.requests.TakeFirstDeferred()) {
    // A room joined meanwhile is joined like the remembered ones, so that
    // its second step (the room's own connection) is waited for too.
    if (const auto* join = std::any_cast<chat::RoomJoin>(&waited->request.payload)) {
      ctx.session.QueueRejoin({join->room, join->exchange});
      JoinNextRoom(ctx);
      return;
    }
    const core::DroppedAction dropped = waited->request.dropped;
    try {
      const int index =
          signon::AskForServiceNow(ctx.net, ctx.settings, ctx.requests, waited->family, std::move(waited->request));
      ctx.session.SetAsking(index);
      LimitTheStep(ctx);
      return;
    } catch (const std::exception& e) {
      ctx.net.Report(net::kMainIndex, "session", e.what());
      ctx.events->DataDropped(net::kMainIndex, waited->ask);
      if (dropped != nullptr) dropped(ctx.inst);
    }
  }
  // Nothing waits any more: commands ask for their services at once again.
  ctx.requests.SetRestoring(false);
}

// What waited for a session that will not come back, reported as the
// service requests that never went.
void DropDeferred(const SessionContext& ctx) noexcept {
  for (const core::DeferredService& waited : ctx.requests.TakeDeferred()) {
    try {
      ctx.events->DataDropped(net::kMainIndex, waited.ask);
      if (waited.request.dropped != nullptr) waited.request.dropped(ctx.inst);
    } catch (const std::exception& e) {
      ctx.net.Report(net::kMainIndex, "host", e.what());
    } catch (...) {
      ctx.net.Report(net::kMainIndex, "host", "unknown exception");
    }
  }
}

// Joins the next remembered room (one at a time: a service request waits
// for its connection alone), with a time limit after which the one after
// it is tried; then the service requests that waited, the same way.
void JoinNextRoom(const SessionContext& ctx) {
  SessionState& s = ctx.session;
  if (const TimerId limit = s.JoinTimer()) ctx.net.CancelTimer(limit);
  while (const std::optional<RememberedRoom> room = s.NextRejoin()) {
    try {
      // The session's own turn: its join is asked for now.
      ctx.requests.SetRestoring(false);
      chat::JoinChat(detail::ContextOf<chat::ChatContext>(ctx.inst), room->name, room->exchange);
      ctx.requests.SetRestoring(true);
    } catch (const std::exception& e) {
      ctx.requests.SetRestoring(true);
      ctx.net.Report(net::kMainIndex, "session", e.what());
      continue;
    }
    LimitTheStep(ctx);
    return;
  }
  AskNextDeferred(ctx);
}

// No more attempts; what waited for the new session is reported dropped.
void StopReconnecting(const SessionContext& ctx) noexcept {
  CancelTimers(ctx);
  ctx.net.DropHeld(net::kMainIndex);
  DropDeferred(ctx);
  ctx.requests.SetRestoring(false);
}

void StartAttempt(const SessionContext& ctx);

// The next attempt after reason: its timer, then Reconnecting.
void ScheduleAttempt(const SessionContext& ctx, const std::string& reason) {
  SessionState& s = ctx.session;
  const milliseconds now = ctx.net.Now();
  const double jitter = static_cast<double>(codec::RandomInRange(-1000, 1000)) / 1000.0;
  const milliseconds delay = std::max(BackoffDelay(s.Attempt() + 1, jitter), s.SignOnAllowedIn(now));
  const TimerId timer = ctx.net.StartTimer(net::kMainIndex, delay, [ctx] { StartAttempt(ctx); });
  const int attempt = s.Schedule(timer);
  ctx.events->Reconnecting(attempt, static_cast<int>(delay.count()), reason);
}

void AttemptFailed(const SessionContext& ctx, const std::string& reason) {
  SessionState& s = ctx.session;
  if (s.Phase() != ReconnectPhase::SigningOn) return;
  if (const TimerId deadline = s.Deadline()) {
    ctx.net.CancelTimer(deadline);
    s.DeadlinePassed();
  }
  ScheduleAttempt(ctx, reason);
}

void OnDeadline(const SessionContext& ctx) {
  if (ctx.session.Phase() != ReconnectPhase::SigningOn) return;
  ctx.session.DeadlinePassed();
  // The sign-on's connections are given up on, quietly: the next attempt
  // connects them again.
  ctx.net.Close(net::kAuthorizationIndex);
  ctx.net.Close(net::kMainIndex);
  AttemptFailed(ctx, "the sign-on did not complete within " +
                         std::to_string(SignOnDeadline(ctx.settings).count() / 1000) + " s");
}

void StartAttempt(const SessionContext& ctx) {
  SessionState& s = ctx.session;
  if (s.Phase() != ReconnectPhase::Waiting) return;
  const TimerId deadline =
      ctx.net.StartTimer(net::kMainIndex, SignOnDeadline(ctx.settings), [ctx] { OnDeadline(ctx); });
  s.StartSignOn(deadline);
  s.NoteSignOn(ctx.net.Now());
  try {
    ctx.signOnAgain(ctx.inst);
  } catch (const std::exception& e) {
    AttemptFailed(ctx, std::string("cannot sign on: ") + e.what());
  }
}

// What the host had set goes out again, then what waited for the session.
void Restore(const SessionContext& ctx) {
  const SessionMemory& m = ctx.session.memory;
  std::vector<std::string> waited = ctx.net.TakeHeld(net::kMainIndex);
  const auto messaging = detail::ContextOf<messaging::MessagingContext>(ctx.inst);
  if (m.Profile()) Attempt(ctx, [&] { messaging::SetProfile(messaging, *m.Profile()); });
  if (!m.Away().empty()) Attempt(ctx, [&] { messaging::SetAway(messaging, m.Away()); });
  if (const std::int32_t idle = m.IdleMinutes(ctx.net.Now()); idle > 0)
    Attempt(ctx, [&] { messaging::SetIdle(messaging, idle); });
  if (m.Ghost() && *m.Ghost() != ctx.props.ghost)
    Attempt(ctx, [&] { messaging::SetGhostStatus(messaging, *m.Ghost()); });
  if (m.Privacy()) {
    const auto lists = detail::ContextOf<lists::ListContext>(ctx.inst);
    if (lists.store.ListActivated())
      Attempt(ctx, [&] { lists::SetPrivacy(lists, *m.Privacy()); });
    else
      ctx.session.SetPrivacyPending(true);
  }
  ctx.session.QueueRejoins(m.Rooms());
  // Until the rooms and what waited are asked for, one at a time, a
  // command's own service request waits its turn behind them.
  ctx.requests.SetRestoring(true);
  Attempt(ctx, [&] { JoinNextRoom(ctx); });
  for (std::size_t i = 0; i < waited.size(); ++i) {
    try {
      ctx.net.SendPacket(net::kMainIndex, 2, waited[i]);
    } catch (const std::exception& e) {
      // Over the bound again: this one and the rest did not go.
      ctx.net.Report(net::kMainIndex, "session", e.what());
      for (std::size_t j = i; j < waited.size(); ++j) ctx.events->DataDropped(net::kMainIndex, waited[j]);
      return;
    }
  }
}

bool Reconnects(const SessionContext& ctx) {
  return ctx.settings.reconnect && ctx.session.Established() && !ctx.session.StoppedForGood() &&
         !ctx.signon.LoginName().empty();
}

}  // namespace

milliseconds SignOnDeadline(const TolvaneSettings& settings) {
  const long long connects = 2LL * std::clamp(settings.connectTimeoutSeconds, 0, 3600);
  return milliseconds((connects + 30) * 1000);
}

milliseconds BackoffDelay(int attempt, double jitter) {
  const int doublings = std::clamp(attempt - 1, 0, 16);
  const long long base = std::min<long long>(kLongestDelay.count(), kFirstDelay.count() << doublings);
  const double spread = std::clamp(jitter, -1.0, 1.0) * kJitter;
  const auto delay = static_cast<long long>(std::llround(static_cast<double>(base) * (1.0 + spread)));
  return milliseconds(std::clamp<long long>(delay, 1, kLongestDelay.count()));
}

std::string SessionEndedReason(int code, std::string_view url) {
  std::string reason = "the server ended the session (code " + std::to_string(code) + ")";
  for (const EndReason& r : kEndReasons)
    if (r.code == code) reason = r.text;
  if (!url.empty()) reason += " (" + std::string(url) + ")";
  return reason;
}

bool RefusesTheAccount(int code) {
  // 1 and 4: no such name or a wrong password; 5: a name and password that
  // do not match; 7: an invalid account; 8: a deleted one; 0x11: a
  // suspended one.
  switch (code) {
    case 0x0001:
    case 0x0004:
    case 0x0005:
    case 0x0007:
    case 0x0008:
    case 0x0011: return true;
    default: return false;
  }
}

void RememberProfile(const SessionContext& ctx, const std::string& profile) { ctx.session.memory.SetProfile(profile); }
void RememberAway(const SessionContext& ctx, const std::string& message) { ctx.session.memory.SetAway(message); }
void RememberIdle(const SessionContext& ctx, std::int32_t minutes) {
  ctx.session.memory.SetIdle(minutes, ctx.net.Now());
}
void RememberGhost(const SessionContext& ctx, bool ghost) { ctx.session.memory.SetGhost(ghost); }
void RememberPrivacy(const SessionContext& ctx, int mode) { ctx.session.memory.SetPrivacy(mode); }
void RememberRoomJoined(const SessionContext& ctx, const std::string& name, int exchange) {
  ctx.session.memory.JoinedRoom(name, exchange);
}
void RememberRoomLeft(const SessionContext& ctx, const std::string& name) { ctx.session.memory.LeftRoom(name); }

void OnHostLogin(const SessionContext& ctx) {
  StopReconnecting(ctx);
  ctx.session.Reset();
  ctx.session.NoteSignOn(ctx.net.Now());
}

void OnLogOff(const SessionContext& ctx) noexcept {
  StopReconnecting(ctx);
  ctx.session.Reset();
  ctx.session.SetStoppedForGood(true);
}

void OnSignedOn(const SessionContext& ctx) {
  SessionState& s = ctx.session;
  s.SetEstablished(true);
  if (s.Phase() != ReconnectPhase::SigningOn) return;
  if (const TimerId deadline = s.Deadline()) ctx.net.CancelTimer(deadline);
  const int attempt = s.Succeed();
  ctx.events->Reconnected(attempt);
  Restore(ctx);
}

void OnMainLost(const SessionContext& ctx, const std::string& reason) {
  SessionState& s = ctx.session;
  CancelRejoins(ctx);
  if (s.Phase() == ReconnectPhase::SigningOn) {
    AttemptFailed(ctx, reason);
    return;
  }
  if (s.Phase() == ReconnectPhase::Waiting) return;
  if (!Reconnects(ctx)) {
    ctx.net.DropHeld(net::kMainIndex);
    return;
  }
  ctx.net.Hold(net::kMainIndex);
  ScheduleAttempt(ctx, reason);
}

void OnSignOnFailed(const SessionContext& ctx, const std::string& reason) { AttemptFailed(ctx, reason); }

void OnLoginRefused(const SessionContext& ctx, int code) {
  if (ctx.session.Phase() != ReconnectPhase::SigningOn) return;
  if (RefusesTheAccount(code)) {
    StopReconnecting(ctx);
    ctx.session.SetStoppedForGood(true);
    return;
  }
  AttemptFailed(ctx, "the server refused the sign-on (error code " + std::to_string(code) + ")");
}

void OnSignOffFrame(const SessionContext& ctx, std::string_view data) {
  const signon::SignOff off = signon::ParseSignOff(data);
  if (!off.present) return;
  // Two sessions of one account would push each other off for ever.
  if (off.code == 1) ctx.session.SetStoppedForGood(true);
  ctx.events->SessionEnded(off.code, SessionEndedReason(off.code, off.url));
}

void OnServiceReady(const SessionContext& ctx, int index) {
  SessionState& s = ctx.session;
  if (s.Asking() != 0) {
    if (index == s.Asking()) JoinNextRoom(ctx);
    return;
  }
  if (s.Joining().empty()) return;
  const std::string joined = detail::ContextOf<chat::ChatContext>(ctx.inst).rooms.NameOf(index);
  if (codec::NormalizeName(joined) == codec::NormalizeName(s.Joining())) JoinNextRoom(ctx);
}

bool Reconnecting(const SessionContext& ctx) { return ctx.session.Phase() != ReconnectPhase::Idle; }

void OnStoredListComplete(const SessionContext& ctx) {
  SessionState& s = ctx.session;
  if (!s.PrivacyPending()) return;
  s.SetPrivacyPending(false);
  if (const std::optional<int> mode = s.memory.Privacy())
    lists::SetPrivacy(detail::ContextOf<lists::ListContext>(ctx.inst), *mode);
}

bool KeepsWhatWaits(const SessionContext& ctx) {
  return ctx.session.Phase() == ReconnectPhase::Idle && ctx.props.loggedIn && Reconnects(ctx);
}

}  // namespace tolvane::session
