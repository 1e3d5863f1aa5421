// The groups of the server-stored list as the last list reported them, with
// their members, for the group-id lookups.  One store per instance.
#pragma once

#include <array>
#include <string>

namespace tolvane::commands {

struct StoredGroup {
  std::string members;  // screen names, each followed by CR LF
  std::string name;
  std::string id;       // the 2-byte group id
};

struct BuddyStore {
  static constexpr int kGroups = 101;
  std::array<StoredGroup, kGroups> groups{};
  int count = 0;

  void reset() { *this = BuddyStore{}; }
};

}  // namespace tolvane::commands
