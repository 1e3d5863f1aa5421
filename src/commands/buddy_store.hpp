// What the lists of this login told about the server-stored list, and the
// item ids the list edits have used: the groups for the group-id lookups
// and the list report, the buddies and blocked users the lists named, and
// the ids that deny and privacy edits must name.  One store per instance;
// LogOff empties it.
//
// A list may come in several 13,06 parts, and items of one group may come
// in a later part than the group item, so everything here accumulates over
// the login: a part adds to what the earlier ones gave.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvane::commands {

struct StoredGroup {
  std::string name;  // as the latest group item with this id wrote it
  std::string id;    // the 2-byte group id
};

// The first buddy item of a screen-name key; later items of the same key
// are not listed.
struct StoredBuddy {
  std::string name;     // zero bytes removed
  std::string groupId;  // the 2-byte id of the group it belongs to
};

struct BuddyStore {
  // One entry per group id, in the order the ids were first seen.
  std::vector<StoredGroup> groups;
  std::vector<StoredBuddy> buddies;  // in item order
  std::set<std::string> buddyKeys;
  // Blocked users as the lists wrote them, in item order, one per key.
  std::vector<std::string> blocked;
  std::set<std::string> blockedKeys;

  // Item id of the deny item of each blocked screen-name key: from the
  // lists, and from BlockUser; UnblockUser forgets it.
  std::map<std::string, std::uint16_t> denyIds;
  // Every item id seen in a list or given to an item this login; new items
  // get ids outside this set.
  std::set<std::uint16_t> itemIds;
  // Item id of the privacy settings item, once a list showed it or
  // SetPrivacy added it.
  std::optional<std::uint16_t> privacyId;

  void reset() { *this = BuddyStore{}; }
};

}  // namespace tolvane::commands
