#include "icons/icon_state.hpp"

#include "codec/names.hpp"

namespace tolvane::icons {

IconState::IconState() = default;
IconState::~IconState() = default;

void IconState::QueueUpload(std::string icon, std::string hash) {
  pendingIcon_ = std::move(icon);
  pendingHash_ = std::move(hash);
  // An empty icon cancels a pending upload: there is nothing to send, so no step is waiting.
  upload_ = pendingIcon_.empty() ? UploadStep::None : UploadStep::Waiting;
  // A new icon needs its own 01,21 verdict; the one on the previous icon must not count.
  decided_ = false;
}

bool IconState::QueueCustomItem(CustomItem item) {
  if (customItems_.size() >= kMaxQueuedCustomItems) return false;
  customItems_.push_back(std::move(item));
  return true;
}

void IconState::RememberHash(const std::string& userName, std::string hash) {
  const std::string key = codec::NormalizeName(userName);
  const auto it = hashes_.find(key);
  if (it != hashes_.end()) {
    // A known name is updated even when the map is full; the bound turns away new names only.
    it->second = std::move(hash);
  } else if (hashes_.size() < kMaxKnownHashes) {
    hashes_.emplace(key, std::move(hash));
  }
}

void IconState::ForgetHash(const std::string& userName) { hashes_.erase(codec::NormalizeName(userName)); }

std::optional<std::string> IconState::HashOf(const std::string& userName) const {
  const auto it = hashes_.find(codec::NormalizeName(userName));
  if (it == hashes_.end()) return std::nullopt;
  return it->second;
}

bool IconState::QueueDownload(Download d) {
  const std::string key = codec::NormalizeName(d.userName);
  // Both name and hash must match, so a buddy's changed icon is queued beside the old request.
  const auto same = [&](const Download& o) { return codec::NormalizeName(o.userName) == key && o.hash == d.hash; };
  if (inFlight_ && same(*inFlight_)) return true;
  for (const Download& o : downloads_)
    if (same(o)) return true;
  // Checked after the duplicates, so repeating a waiting request succeeds even with 64 queued.
  if (downloads_.size() >= kMaxQueuedDownloads) return false;
  downloads_.push_back(std::move(d));
  return true;
}

// The queue must not be empty. The reference is to the in-flight slot and holds until that is
// cleared or replaced.
const Download& IconState::StartNextDownload() {
  inFlight_ = std::move(downloads_.front());
  downloads_.pop_front();
  return *inFlight_;
}

std::vector<Download> IconState::DropService() {
  std::vector<Download> dropped;
  // Taken out before ServiceLost, which empties the slot; the queue is cleared here because
  // ServiceLost leaves it alone.
  if (inFlight_) dropped.push_back(std::move(*inFlight_));
  for (Download& d : downloads_) dropped.push_back(std::move(d));
  downloads_.clear();
  ServiceLost();
  return dropped;
}

WebReply& IconState::StartFetch(std::size_t bodyLimit, std::string userName, bool secure) {
  fetch_ = std::make_unique<WebReply>(bodyLimit);
  fetchUser_ = std::move(userName);
  fetchSecure_ = secure;
  return *fetch_;
}

void IconState::Reset() noexcept {
  pendingIcon_.clear();
  pendingHash_.clear();
  upload_ = UploadStep::None;
  decided_ = false;
  customItems_.clear();
  service_ = ServiceStep::None;
  serviceIndex_ = 0;
  hashes_.clear();
  downloads_.clear();
  inFlight_.reset();
  iconUser_.clear();
  fetch_.reset();
  fetchUser_.clear();
  fetchTimer_ = 0;
}

}  // namespace tolvane::icons
