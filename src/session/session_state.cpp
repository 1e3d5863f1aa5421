#include "session/session_state.hpp"

#include "codec/names.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tolvane::session {

using std::chrono::milliseconds;

void SessionMemory::SetIdle(std::int32_t minutes, milliseconds now) {
  idleMinutes_ = std::max<std::int32_t>(0, minutes);
  idleSince_ = now;
}

std::int32_t SessionMemory::IdleMinutes(milliseconds now) const {
  if (idleMinutes_ == 0) return 0;
  const long long since = std::max<long long>(0, (now - idleSince_).count() / 60000);
  return static_cast<std::int32_t>(
      std::min<long long>(std::numeric_limits<std::int32_t>::max(), idleMinutes_ + since));
}

void SessionMemory::JoinedRoom(std::string name, int exchange) {
  const std::string key = codec::NormalizeName(name);
  std::erase_if(rooms_, [&](const RememberedRoom& r) { return codec::NormalizeName(r.name) == key; });
  if (rooms_.size() >= kMaxRooms) rooms_.erase(rooms_.begin());
  rooms_.push_back({std::move(name), exchange});
}

void SessionMemory::LeftRoom(std::string_view name) {
  const std::string key = codec::NormalizeName(name);
  std::erase_if(rooms_, [&](const RememberedRoom& r) { return codec::NormalizeName(r.name) == key; });
}

void SessionMemory::Reset() noexcept {
  profile_.reset();
  away_.clear();
  idleMinutes_ = 0;
  idleSince_ = milliseconds(0);
  ghost_.reset();
  privacy_.reset();
  rooms_.clear();
}

int SessionState::Schedule(TimerId timer) {
  phase_ = ReconnectPhase::Waiting;
  attemptTimer_ = timer;
  return ++attempt_;
}

void SessionState::StartSignOn(TimerId deadline) {
  phase_ = ReconnectPhase::SigningOn;
  attemptTimer_ = 0;
  deadline_ = deadline;
}

int SessionState::Succeed() {
  const int attempt = attempt_;
  phase_ = ReconnectPhase::Idle;
  attempt_ = 0;
  deadline_ = 0;
  attemptTimer_ = 0;
  return attempt;
}

void SessionState::QueueRejoins(const std::vector<RememberedRoom>& rooms) {
  rejoins_.assign(rooms.begin(), rooms.end());
}

std::optional<RememberedRoom> SessionState::NextRejoin() {
  joining_.clear();
  asking_ = 0;
  joinTimer_ = 0;
  if (rejoins_.empty()) return std::nullopt;
  RememberedRoom next = std::move(rejoins_.front());
  rejoins_.pop_front();
  joining_ = next.name;
  return next;
}

TimerId SessionState::ClearRejoins() noexcept {
  rejoins_.clear();
  joining_.clear();
  asking_ = 0;
  return std::exchange(joinTimer_, 0);
}

SessionState::Timers SessionState::Stop() noexcept {
  const Timers timers{attemptTimer_, deadline_, ClearRejoins()};
  phase_ = ReconnectPhase::Idle;
  attempt_ = 0;
  attemptTimer_ = 0;
  deadline_ = 0;
  privacyPending_ = false;
  return timers;
}

void SessionState::NoteSignOn(milliseconds now) {
  signOns_.push_back(now);
  while (signOns_.size() > kSignOnsPerMinute) signOns_.pop_front();
}

milliseconds SessionState::SignOnAllowedIn(milliseconds now) const {
  if (signOns_.size() < kSignOnsPerMinute) return milliseconds(0);
  // The oldest of the last kSignOnsPerMinute must be a minute old.
  return std::max(milliseconds(0), signOns_.front() + std::chrono::minutes(1) - now);
}

void SessionState::Reset() noexcept {
  memory.Reset();
  ClearRejoins();
  phase_ = ReconnectPhase::Idle;
  attempt_ = 0;
  attemptTimer_ = 0;
  deadline_ = 0;
  established_ = false;
  stoppedForGood_ = false;
  privacyPending_ = false;
}

}  // namespace tolvane::session
