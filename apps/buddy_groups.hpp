// What /add needs beyond the engine: storing a new group on the server and
// choosing fresh 2-byte ids.
#pragma once

#include <tolvane/tolvane.hpp>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>

namespace tolvane::app {

inline constexpr std::string_view kDefaultGroupName = "Buddies";

// The SNAC 13,08 that stores one group item: request id (2 random bytes
// then 00 08), then name length word, name, group id, item id 0000, type
// 0001, TLV block length 0000.  groupId is two raw bytes.  Throws
// std::length_error for a name longer than 65535 bytes.
std::string StoreGroupPacket(std::string_view groupName, std::string_view groupId, std::uint16_t requestWord);

// Blanks removed, letters in lower case: how the service compares names.
std::string NameKey(std::string_view name);

// Two random bytes, never 00 00 (the id of the master group) and never one
// of the ids in taken.
std::string FreshId(std::mt19937& random, const std::set<std::string>& taken = {});

// A number in /remove form for two raw id bytes.
unsigned IdNumber(std::string_view id);

// Groups stored by this program during the current sign-on: the engine
// learns groups only from the list the server sends at sign-on.
using CreatedGroups = std::map<std::string, std::string>;  // name key -> group id

struct AddedBuddy {
  std::string group;    // the group's name; empty when it is the first stored group
  std::string groupId;  // two raw bytes
  std::string buddyFlag;
  bool groupStored = false;  // a group item was stored first
};

// Adds buddy to the named group, or to the first stored group when group is
// empty.  A group the account does not have (or the first group, when it
// has none: "Buddies") is stored first with a fresh group id (StoreGroupPacket
// on connection 1); then AddBuddy with a fresh buddy flag.  Engine
// exceptions pass through.
AddedBuddy AddBuddyToGroup(Tolvane& engine, const std::string& buddy, const std::string& group,
                           CreatedGroups& created, std::mt19937& random);

}  // namespace tolvane::app
