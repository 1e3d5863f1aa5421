// What one instance keeps of its session beyond a lost main connection:
// what the host set (sent again after a new sign-on) and where an automatic
// reconnection stands.  The credentials stay with the sign-on
// (signon/signon_state.hpp), in memory only.
#pragma once

#include <tolvane/sockets.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::session {

struct RememberedRoom {
  std::string name;  // as the host gave it to JoinChat
  int exchange = 0;
};

// What the host set during the session, as it last set it.
class SessionMemory {
 public:
  // Most rooms remembered; joining one more forgets the one joined first.
  static constexpr std::size_t kMaxRooms = 64;

  void SetProfile(std::string profile) { profile_ = std::move(profile); }
  const std::optional<std::string>& Profile() const { return profile_; }
  // Empty: back from away.
  void SetAway(std::string message) { away_ = std::move(message); }
  const std::string& Away() const { return away_; }
  // Idle for that many minutes as of now (0: not idle).
  void SetIdle(std::int32_t minutes, std::chrono::milliseconds now);
  // The idle minutes as of now: those set plus the whole minutes since.
  std::int32_t IdleMinutes(std::chrono::milliseconds now) const;
  void SetGhost(bool ghost) { ghost_ = ghost; }
  std::optional<bool> Ghost() const { return ghost_; }
  void SetPrivacy(int mode) { privacy_ = mode; }
  std::optional<int> Privacy() const { return privacy_; }

  // Rooms by screen-name key: joining one already remembered keeps one
  // entry (with the newer exchange).
  void JoinedRoom(std::string name, int exchange);
  void LeftRoom(std::string_view name);
  const std::vector<RememberedRoom>& Rooms() const { return rooms_; }

  void Reset() noexcept;

 private:
  std::optional<std::string> profile_;
  std::string away_;
  std::int32_t idleMinutes_ = 0;
  std::chrono::milliseconds idleSince_{0};
  std::optional<bool> ghost_;
  std::optional<int> privacy_;
  std::vector<RememberedRoom> rooms_;
};

// Where an automatic reconnection stands.
enum class ReconnectPhase {
  Idle,       // none under way
  Waiting,    // the timer of the next attempt runs
  SigningOn,  // an attempt's sign-on runs (its deadline timer too)
};

class SessionState {
 public:
  // Sign-ons counted for the rate rule: at most this many within a minute.
  static constexpr std::size_t kSignOnsPerMinute = 8;

  SessionMemory memory;

  ReconnectPhase Phase() const { return phase_; }
  int Attempt() const { return attempt_; }
  // The next attempt is scheduled (its timer): the attempt number grows.
  int Schedule(TimerId timer);
  // The attempt's sign-on starts (the attempt timer has run).
  void StartSignOn(TimerId deadline);
  // The attempt's sign-on completed; the attempt number it had.
  int Succeed();
  // Back to Idle; the timers to cancel (0: none) are handed back.
  struct Timers {
    TimerId attempt = 0;
    TimerId deadline = 0;
    TimerId join = 0;
  };
  Timers Stop() noexcept;
  // The running attempt's deadline timer (0: none).
  TimerId Deadline() const { return deadline_; }
  // The deadline timer ran: it is no longer to be cancelled.
  void DeadlinePassed() { deadline_ = 0; }

  // A session was established (LoggedIn) since the host's Login.
  bool Established() const { return established_; }
  void SetEstablished(bool established) { established_ = established; }
  // Reconnection stopped for good until the host signs on again (a refused
  // password, SessionEnded code 1, LogOff).
  bool StoppedForGood() const { return stoppedForGood_; }
  void SetStoppedForGood(bool stopped) { stoppedForGood_ = stopped; }
  // The privacy mode waits for the stored list of the new session.
  bool PrivacyPending() const { return privacyPending_; }
  void SetPrivacyPending(bool pending) { privacyPending_ = pending; }

  // The rooms to join again after a reconnection, one at a time (a service
  // request waits for its connection alone): the room being joined, its
  // time limit, and those after it.
  void QueueRejoins(const std::vector<RememberedRoom>& rooms);
  // One more room to join, after those queued.
  void QueueRejoin(RememberedRoom room) { rejoins_.push_back(std::move(room)); }
  // The next room to join (nullopt: none left); it becomes the one joining.
  std::optional<RememberedRoom> NextRejoin();
  const std::string& Joining() const { return joining_; }
  void SetJoinTimer(TimerId limit) { joinTimer_ = limit; }
  TimerId JoinTimer() const { return joinTimer_; }
  // Forgets the rooms left to join; the time limit to cancel (0: none).
  TimerId ClearRejoins() noexcept;
  // After the rooms, the service requests that waited for the session go,
  // one at a time as well: the index the one asked for will get (0: none).
  int Asking() const { return asking_; }
  void SetAsking(int index) { asking_ = index; }

  // A sign-on started now (the host's or an attempt's).
  void NoteSignOn(std::chrono::milliseconds now);
  // How long from now until one more sign-on keeps within
  // kSignOnsPerMinute a minute (zero: at once).
  std::chrono::milliseconds SignOnAllowedIn(std::chrono::milliseconds now) const;

  // Forgets the memory and the reconnection (LogOff, or the host's Login).
  // The timers must have been cancelled (Stop) first.
  void Reset() noexcept;

 private:
  ReconnectPhase phase_ = ReconnectPhase::Idle;
  int attempt_ = 0;
  TimerId attemptTimer_ = 0;
  TimerId deadline_ = 0;
  bool established_ = false;
  bool stoppedForGood_ = false;
  bool privacyPending_ = false;
  std::deque<std::chrono::milliseconds> signOns_;  // the last kSignOnsPerMinute, oldest first
  std::deque<RememberedRoom> rejoins_;
  std::string joining_;
  int asking_ = 0;
  TimerId joinTimer_ = 0;
};

}  // namespace tolvane::session
