// Sessions that last: why the server ended a session (SessionEnded), and,
// with the setting reconnect, a new sign-on after an unexpected loss of the
// main connection.
//
// The reconnection: after the loss (ConnectionClosed and LoggedOff have been
// raised), Reconnecting(attempt, delayMs, reason), then a sign-on with the
// same credentials after 1, 2, 4 ... s (at most 60 s, +-20 % jitter, and
// never more than 8 sign-ons a minute), each given a deadline.  A failed
// attempt schedules the next.  Once LoggedIn comes: Reconnected(attempt), and
// what the host had set is sent again (profile, with it the capabilities;
// away message; idle time; invisibility; privacy mode, once the stored list
// is in) and every room the host was in is joined again, one after the
// other.  Meanwhile the main
// connection is held (net/connections.hpp): the SNACs sent on it wait, and
// leave after that.  It stops for good on a refused password, on
// SessionEnded code 1 and on LogOff; what waited is then reported as
// DataDropped.
#pragma once

#include "session/context.hpp"

#include <string>
#include <string_view>

namespace tolvane::session {

// How long an attempt's sign-on may take before it counts as failed:
// both connects' time-outs and 30 s for the exchanges.
std::chrono::milliseconds SignOnDeadline(const TolvaneSettings& settings);
// The delay before attempt (from 1): 1 s doubled per attempt up to 60 s,
// +-20 % (jitter in -1..1, a fraction of that 20 %), at most 60 s.
std::chrono::milliseconds BackoffDelay(int attempt, double jitter);
// The reason text of a SessionEnded code, with the page appended when the
// server named one.
std::string SessionEndedReason(int code, std::string_view url);
// Login codes that refuse the account or its password: no attempt can do
// better, so reconnection stops.
bool RefusesTheAccount(int code);

// --- what the host sets (the facade records it) -----------------------------
void RememberProfile(const SessionContext& ctx, const std::string& profile);
void RememberAway(const SessionContext& ctx, const std::string& message);
void RememberIdle(const SessionContext& ctx, std::int32_t minutes);
void RememberGhost(const SessionContext& ctx, bool ghost);
void RememberPrivacy(const SessionContext& ctx, int mode);
void RememberRoomJoined(const SessionContext& ctx, const std::string& name, int exchange);
// The room whose id the host left (LeaveChat) is no longer joined again.
void RememberRoomLeft(const SessionContext& ctx, const std::string& name);

// --- the life of a session ---------------------------------------------------
// The host's Login: a new session; whatever reconnection was under way
// stops (what waited is dropped) and the memory is forgotten.
void OnHostLogin(const SessionContext& ctx);
// LogOff: the same, and nothing reconnects until the next Login.
void OnLogOff(const SessionContext& ctx) noexcept;
// LoggedIn was raised.
void OnSignedOn(const SessionContext& ctx);
// The main connection is gone (closed by the server, or failed); reason
// says how.  LoggedOff and ConnectionClosed have been raised.
void OnMainLost(const SessionContext& ctx, const std::string& reason);
// A connection of the sign-on failed or closed before LoggedIn.
void OnSignOnFailed(const SessionContext& ctx, const std::string& reason);
// The authorization server refused the login (LoginError was raised).
void OnLoginRefused(const SessionContext& ctx, int code);
// A sign-off frame (channel 4) on the main connection: SessionEnded when it
// says why.
void OnSignOffFrame(const SessionContext& ctx, std::string_view data);
// The service connection at index is ready (its request's action ran): when
// it is the room being joined again, the next one is joined.
void OnServiceReady(const SessionContext& ctx, int index);
// The stored list of the session is in (its last part).
void OnStoredListComplete(const SessionContext& ctx);
// Whether the SNACs that waited in the main connection's pacing queue when
// it went should wait for the new session (reconnect on, a session that
// will be reconnected).
bool KeepsWhatWaits(const SessionContext& ctx);
// Whether a reconnection is under way (waiting for its next attempt or
// signing on).
bool Reconnecting(const SessionContext& ctx);

}  // namespace tolvane::session
