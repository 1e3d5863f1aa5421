// The server-stored list as it arrives in 13,06: a version byte, the item
// count word, that many items, then the time of the last change.  Each item:
// name (word length), group id, item id, type, TLV block (word length).
#pragma once

#include "lists/buddy_store.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::lists {

inline constexpr std::uint16_t kBuddyItem = 0x0000;
inline constexpr std::uint16_t kGroupItem = 0x0001;
inline constexpr std::uint16_t kDenyItem = 0x0003;
inline constexpr std::uint16_t kPrivacyItem = 0x0004;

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

using lists::ListReport;

// Files one 13,06 (a whole list, or one part of a list split over several
// SNACs) into the store, which holds what the earlier lists of this login
// gave, and tells what the store now holds: the whole list known so far.
// - groups with a valid name (surrounding blanks ignored) are kept by group
//   id in the order their ids were first seen; a group item seen again
//   renames its group; a group item whose name (letter case and surrounding
//   blanks ignored) another group id already holds is skipped;
// - buddies with a valid name join the group with their group id, whichever
//   part brought the group item, before or after them; a name already taken
//   in this login (by its screen-name key) is skipped, and a buddy whose
//   group never comes is not listed but its name still counts as taken;
// - groups that have members are reported in order; blocked users with a
//   valid name are reported once each, in the order they came;
// - the item ids of deny items (by screen-name key), of the privacy item
//   and of every item are kept for the list edits.
// With report false the items are only filed and nothing is reported.
ListReport FileStoredList(lists::BuddyStore& store, const std::vector<ListItem>& items,
                          bool report = true);

}  // namespace tolvane::lists
