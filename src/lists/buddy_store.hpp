// What the lists of this login told about the server-stored list, and the
// item ids the list edits have used: the groups for the group-id lookups
// and the list report, the buddies and blocked users the lists named, and
// the ids that deny and privacy edits must name.  One store per instance;
// Login and LogOff empty it.
//
// A list may come in several 13,06 parts, and items of one group may come
// in a later part than the group item, so everything here accumulates over
// the login: a part adds to what the earlier ones gave.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane::lists {

struct StoredGroup {
  std::string name;  // as the latest group item with this id wrote it
  std::string id;    // the 2-byte group id
};

// The first buddy item of a screen-name key; later items of the same key
// are not listed.
struct StoredBuddy {
  std::string name;     // zero bytes removed
  std::string groupId;  // the 2-byte id of the group it belongs to
  std::uint16_t itemId = 0;
};

// A change of the list sent and not answered yet: the 13,0E that answers it
// echoes the request id, and its status word tells how it went.
struct PendingEdit {
  std::uint32_t requestId = 0;
  int change = 0;              // kListAdd, kListUpdate or kListRemove
  std::uint16_t itemType = 0;  // 0 buddy, 1 group, 3 deny, 4 privacy
  std::string name;
  std::string groupId;  // 2 bytes
  std::uint16_t itemId = 0;
};
inline constexpr int kListAdd = 1;
inline constexpr int kListUpdate = 2;
inline constexpr int kListRemove = 3;

// The two texts of IncomingBuddyList.
struct ListReport {
  std::string buddyList;     // "Group [name]" CR LF, then its members, per group
  std::string blockedUsers;  // blocked names, each followed by CR LF
};

class BuddyStore {
 public:
  // --- filing the items of a stored list --------------------------------
  // Every item's id counts as taken.
  void NoteItemId(std::uint16_t id) { itemIds_.insert(id); }
  // A group with a valid name (surrounding blanks ignored) is kept by group
  // id, in the order ids were first seen; seen again, it is renamed; a name
  // (letter case and surrounding blanks ignored) that another group id
  // already holds is skipped.
  void FileGroup(const std::string& name, const std::string& groupId);
  // A buddy with a valid name joins the group with its id, whenever that
  // group comes; a screen-name key already taken in this login is skipped.
  void FileBuddy(const std::string& name, const std::string& groupId, std::uint16_t itemId = 0);
  // A buddy item the server removed: its key may be filed again.
  void ForgetBuddy(const std::string& key);
  // The deny item's id is kept by screen-name key; a valid name is listed
  // as blocked once.
  void FileDeny(const std::string& name, std::uint16_t itemId);
  // What the store now holds: the groups that have members, in order (their
  // names lose any zero bytes), and the blocked users.
  ListReport Report();

  // The first list of a login activates the list; later ones do not.
  bool ListActivated() const { return listActivated_; }
  void MarkListActivated() { listActivated_ = true; }

  // --- the list edits ----------------------------------------------------
  // The deny item id of a screen-name key, from the lists or BlockUser.
  std::optional<std::uint16_t> DenyId(const std::string& key) const;
  void RememberDeny(const std::string& key, std::uint16_t itemId);
  void ForgetDeny(const std::string& key) { denyIds_.erase(key); }
  // The privacy settings item, once a list showed it or SetPrivacy added it.
  std::optional<std::uint16_t> PrivacyId() const { return privacyId_; }
  void SetPrivacyId(std::uint16_t id);
  // The id of the first group whose name has the same screen-name key, or
  // empty; the id of the first group that has a name, or empty.
  std::string GroupIdOf(const std::string& name) const;
  std::string MainGroupId() const;
  // The item id of the buddy item filed for a screen-name key.
  std::optional<std::uint16_t> BuddyItemId(const std::string& key) const;

  // --- the changes waiting for their answer ----------------------------
  // At most kMostPending wait; past that the oldest is let go (its answer
  // is then reported as one the engine cannot match).
  static constexpr std::size_t kMostPending = 64;
  void AddPending(PendingEdit edit);
  // The oldest change sent with that request id, taken off the list.
  std::optional<PendingEdit> TakePending(std::uint32_t requestId);
  std::size_t PendingCount() const { return pending_.size(); }
  const std::vector<StoredGroup>& Groups() const { return groups_; }
  const std::map<std::string, std::uint16_t>& DenyIds() const { return denyIds_; }
  // Every item id seen in a list or given to an item this login; new items
  // get ids outside this set.
  const std::set<std::uint16_t>& ItemIds() const { return itemIds_; }

  void Reset() noexcept;

 private:
  std::vector<StoredGroup> groups_;  // one entry per group id
  struct GroupPlace {
    std::size_t at;   // in groups_
    std::string key;  // the name key it holds in groupByKey_
  };
  std::unordered_map<std::string, GroupPlace> groupAt_;  // by group id
  std::unordered_map<std::string, std::string> groupByKey_;  // group name key -> group id
  std::vector<StoredBuddy> buddies_;  // in item order
  std::set<std::string> buddyKeys_;
  std::vector<std::string> blocked_;  // as the lists wrote them, in item order, one per key
  std::set<std::string> blockedKeys_;
  std::map<std::string, std::uint16_t> denyIds_;
  std::set<std::uint16_t> itemIds_;
  std::optional<std::uint16_t> privacyId_;
  std::deque<PendingEdit> pending_;
  bool listActivated_ = false;
};

}  // namespace tolvane::lists
