// The server-stored list as it arrives in 13,06: a version byte, the item
// count word, that many items, then the time of the last change.  Each item:
// name (word length), group id, item id, type, TLV block (word length).
#pragma once

#include "commands/buddy_store.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::dispatch {

inline constexpr std::uint16_t kBuddyItem = 0x0000;
inline constexpr std::uint16_t kGroupItem = 0x0001;
inline constexpr std::uint16_t kDenyItem = 0x0003;

struct ListItem {
  std::string name;     // as stored, bytes unchanged
  std::string groupId;  // the 2 raw bytes
  std::uint16_t itemId = 0;
  std::uint16_t type = 0;
};

// The items of a 13,06 body in their order.  Walking stops at the item
// count, or earlier at the first item that is cut short (the items before
// it are kept); the time stamp is not read.
std::vector<ListItem> ReadListItems(std::string_view body);

// The two texts of IncomingBuddyList.
struct ListReport {
  std::string buddyList;     // "Group [name]" CR LF, then its members, per group
  std::string blockedUsers;  // blocked names, each followed by CR LF
};

// Files one list into the store and tells what it holds:
// - groups with a valid name (surrounding blanks ignored) are stored from
//   entry 0 in order, a repeated name (letter case ignored) only once;
//   their members fields are kept, so members of earlier lists of the same
//   login stay and new ones are appended;
// - buddies with a valid name join the first group of this list that has
//   their group id; a name already taken in this list (by its screen-name
//   key) is skipped, and a buddy without a group is dropped but still counts
//   as taken;
// - groups that have members are reported in order; blocked users with a
//   valid name are reported once each.
ListReport FileStoredList(commands::BuddyStore& store, const std::vector<ListItem>& items);

}  // namespace tolvane::dispatch
