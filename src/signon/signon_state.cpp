#include "signon/signon_state.hpp"

#include <algorithm>

namespace tolvane::signon {

void SignonState::Begin(std::string loginName, std::string password, std::string server, int port) {
  loginName_ = std::move(loginName);
  password_ = std::move(password);
  authServer_ = std::move(server);
  authPort_ = port;
  refusal_.reset();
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
  // Overwritten before it is released, so the freed storage holds no copy.
  std::fill(password_.begin(), password_.end(), '\0');
  password_.clear();
  authServer_.clear();
  authPort_ = 0;
  refusal_.reset();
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
