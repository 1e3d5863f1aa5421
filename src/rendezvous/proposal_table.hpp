// The capability of the last proposals the engine sent, by cookie, so a
// cancel names the kind it cancels.  Bounded: the oldest is forgotten.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace tolvane::rendezvous {

class ProposalTable {
 public:
  static constexpr std::size_t kRememberedProposals = 64;

  void Remember(const std::string& cookie, const std::string& capability) {
    proposals_.emplace_back(cookie, capability);
    if (proposals_.size() > kRememberedProposals) proposals_.pop_front();
  }
  // The capability of the proposal with that cookie; empty when the engine
  // sent none (or it was forgotten).
  std::string CapabilityOf(const std::string& cookie) const {
    for (auto it = proposals_.rbegin(); it != proposals_.rend(); ++it)
      if (it->first == cookie) return it->second;
    return {};
  }
  void Reset() noexcept { proposals_.clear(); }

 private:
  std::deque<std::pair<std::string, std::string>> proposals_;  // cookie, capability; newest last
};

}  // namespace tolvane::rendezvous
