#include "lists/buddy_store.hpp"

#include "codec/names.hpp"

#include <algorithm>
#include <string_view>

namespace tolvane::lists {
namespace {

std::string TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

std::string LowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Names count only when, surrounding blanks removed, they are a valid
// screen name; the master group (empty name) and names with punctuation or
// inner blanks never are.
bool IsValidTrimmed(const std::string& name) {
  std::string trimmed = TrimBlanks(name);
  return codec::IsValidScreenName(trimmed);
}

std::string GroupKey(const std::string& name) { return LowerCase(TrimBlanks(name)); }

std::string RemoveNuls(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

void BuddyStore::FileGroup(const std::string& name, const std::string& groupId) {
  if (!IsValidTrimmed(name)) return;
  std::string key = GroupKey(name);
  const auto holder = groupByKey_.find(key);
  if (holder != groupByKey_.end() && holder->second != groupId) return;  // name taken
  const auto known = groupAt_.find(groupId);
  if (known == groupAt_.end()) {
    groupAt_.emplace(groupId, GroupPlace{groups_.size(), key});
    groups_.push_back({name, groupId});
  } else {
    groups_[known->second.at].name = name;
    if (holder == groupByKey_.end()) {
      groupByKey_.erase(known->second.key);
      known->second.key = key;
    }
  }
  if (holder == groupByKey_.end()) groupByKey_.emplace(std::move(key), groupId);
}

void BuddyStore::FileBuddy(const std::string& name, const std::string& groupId, std::uint16_t itemId) {
  // Buddy names must be valid as they stand (only zero bytes, which the
  // check removes, are ignored); that also covers the trimmed test.
  std::string stored = name;
  if (!codec::IsValidScreenName(stored)) return;
  if (!buddyKeys_.insert(codec::NormalizeName(stored)).second) return;
  buddies_.push_back({std::move(stored), groupId, itemId});
}

void BuddyStore::ForgetBuddy(const std::string& key) {
  if (buddyKeys_.erase(key) == 0) return;
  std::erase_if(buddies_, [&](const StoredBuddy& b) { return codec::NormalizeName(b.name) == key; });
}

std::optional<std::uint16_t> BuddyStore::BuddyItemId(const std::string& key) const {
  for (const StoredBuddy& b : buddies_)
    if (codec::NormalizeName(b.name) == key) return b.itemId;
  return std::nullopt;
}

void BuddyStore::AddPending(PendingEdit edit) {
  if (pending_.size() >= kMostPending) pending_.pop_front();
  pending_.push_back(std::move(edit));
}

std::optional<PendingEdit> BuddyStore::TakePending(std::uint32_t requestId) {
  const auto found =
      std::find_if(pending_.begin(), pending_.end(), [&](const PendingEdit& e) { return e.requestId == requestId; });
  if (found == pending_.end()) return std::nullopt;
  PendingEdit edit = std::move(*found);
  pending_.erase(found);
  return edit;
}

void BuddyStore::FileDeny(const std::string& name, std::uint16_t itemId) {
  const std::string key = codec::NormalizeName(name);
  denyIds_[key] = itemId;
  if (IsValidTrimmed(name) && blockedKeys_.insert(key).second) blocked_.push_back(name);
}

ListReport BuddyStore::Report() {
  std::unordered_map<std::string, std::string> members;  // group id -> names, each followed by CR LF
  for (const StoredBuddy& b : buddies_) {
    std::string& names = members[b.groupId];
    names += b.name;
    names += "\r\n";
  }

  ListReport report;
  for (StoredGroup& group : groups_) {
    const auto found = members.find(group.id);
    if (found == members.end() || group.name.empty()) continue;
    group.name = RemoveNuls(group.name);
    report.buddyList += "Group [";
    report.buddyList += group.name;
    report.buddyList += "]\r\n";
    report.buddyList += found->second;
  }
  for (const std::string& name : blocked_) report.blockedUsers += name + "\r\n";
  return report;
}

std::optional<std::uint16_t> BuddyStore::DenyId(const std::string& key) const {
  const auto known = denyIds_.find(key);
  if (known == denyIds_.end()) return std::nullopt;
  return known->second;
}

void BuddyStore::RememberDeny(const std::string& key, std::uint16_t itemId) {
  denyIds_[key] = itemId;
  itemIds_.insert(itemId);
}

void BuddyStore::SetPrivacyId(std::uint16_t id) {
  privacyId_ = id;
  itemIds_.insert(id);
}

std::string BuddyStore::GroupIdOf(const std::string& name) const {
  const std::string key = codec::NormalizeName(name);
  for (const StoredGroup& g : groups_)
    if (codec::NormalizeName(g.name) == key) return g.id;
  return {};
}

std::string BuddyStore::MainGroupId() const {
  for (const StoredGroup& g : groups_)
    if (!g.name.empty()) return g.id;
  return {};
}

void BuddyStore::Reset() noexcept {
  groups_.clear();
  groupAt_.clear();
  groupByKey_.clear();
  buddies_.clear();
  buddyKeys_.clear();
  blocked_.clear();
  blockedKeys_.clear();
  denyIds_.clear();
  itemIds_.clear();
  privacyId_.reset();
  pending_.clear();
  listActivated_ = false;
}

}  // namespace tolvane::lists
