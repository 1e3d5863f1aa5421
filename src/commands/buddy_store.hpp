// The groups of the server-stored list as the lists of this login reported
// them, with their members, for the group-id lookups.  One store per
// instance.
//
// Entries 0 to count - 1 hold the groups of the most recent list in the
// order they were found; entries from count on keep what an earlier list
// left there.  The store grows to hold every group of the largest list seen
// (a list is at most one SNAC, so a few thousand groups at the very most).
#pragma once

#include <string>
#include <vector>

namespace tolvane::commands {

struct StoredGroup {
  std::string members;  // screen names, each followed by CR LF
  std::string name;
  std::string id;       // the 2-byte group id
};

struct BuddyStore {
  std::vector<StoredGroup> groups;
  int count = 0;

  // Entry i, made (empty) when the store is not that large yet.
  StoredGroup& Entry(std::size_t i) {
    if (groups.size() <= i) groups.resize(i + 1);
    return groups[i];
  }
  void reset() { *this = BuddyStore{}; }
};

}  // namespace tolvane::commands
