/*
 * Holds what the sign-on steps pass to each other between frames: the credentials, the main
 * service's address and cookie, the latest redirect, and two once-only flags per connection index.
 * ConnectionOpened clears both flags of an index, and each Take method then succeeds once until
 * the next opening.
 */
#include "signon/signon_state.hpp"

namespace tolvane::signon {

void SignonState::Begin(std::string loginName, std::string password) {
  loginName_ = std::move(loginName);
  password_ = std::move(password);
}

void SignonState::HandOff(std::string ownScreenName, std::string host, int port, std::string cookie) {
  ownScreenName_ = std::move(ownScreenName);
  mainHost_ = std::move(host);
  mainPort_ = port;
  mainCookie_ = std::move(cookie);
}

// One redirect is kept at a time; a later one overwrites it.
void SignonState::ExpectService(std::string host, int port, std::string cookie) {
  pendingServiceHost_ = std::move(host);
  pendingServicePort_ = port;
  pendingServiceCookie_ = std::move(cookie);
}

// Both throw std::out_of_range for an index outside 0..1000.
void SignonState::ConnectionOpened(int index) {
  rateRequested_.reset(static_cast<std::size_t>(index));
  greeted_.reset(static_cast<std::size_t>(index));
}

bool SignonState::TakeRateRequest(int index) {
  // A negative index becomes a huge value here, so test throws instead of reading outside the set.
  const auto slot = static_cast<std::size_t>(index);
  if (rateRequested_.test(slot)) return false;
  rateRequested_.set(slot);
  return true;
}

bool SignonState::TakeGreeting(int index) {
  const auto slot = static_cast<std::size_t>(index);
  if (greeted_.test(slot)) return false;
  greeted_.set(slot);
  return true;
}

void SignonState::Reset() noexcept {
  loginName_.clear();
  password_.clear();
  ownScreenName_.clear();
  mainHost_.clear();
  mainPort_ = 0;
  mainCookie_.clear();
  pendingServiceHost_.clear();
  pendingServicePort_ = 0;
  pendingServiceCookie_.clear();
  rateRequested_.reset();
  greeted_.reset();
}

}  // namespace tolvane::signon
