// Editing the server-stored list and looking up its groups.
#pragma once

#include "lists/context.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace tolvane::lists {

void AddBuddy(const ListContext& ctx, const std::string& buddy, const std::string& groupId,
              const std::string& buddyFlag);
void RemoveBuddy(const ListContext& ctx, const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag);
// BlockUser gives the deny item of a user not yet blocked a fresh item id,
// and sends the known id again for one that is; UnblockUser deletes the
// item with the id the store knows for the user (0x1BEA when it knows none).
void BlockUser(const ListContext& ctx, const std::string& userName);
void UnblockUser(const ListContext& ctx, const std::string& userName);
// Updates the privacy settings item the list holds; when the list has none,
// adds one with id 0x5426.
void SetPrivacy(const ListContext& ctx, int privacyType);
// Adds a group of that name with a fresh group id (below 0x8000); the
// store files it once the server accepts it.  Throws, sending nothing,
// std::invalid_argument for a name the store cannot keep (3 to 16 letters
// and digits, surrounding blanks aside) and std::logic_error when the list
// already has a group of that name.
void AddGroup(const ListContext& ctx, const std::string& groupName);
std::string GetGroupFlag(const BuddyStore& store, const std::string& name);
// The 2-byte item id of the buddy item the list holds for the name, or empty.
std::string GetBuddyFlag(const BuddyStore& store, const std::string& name);
std::string GetMainGroupFlag(const BuddyStore& store);

// An id for a new item of the stored list: draw gives two random bytes at a
// time until they make an id that is free (not in used, and none of 0 and
// the default deny and privacy ids); after 64 draws, the lowest free id.
std::uint16_t FreshItemId(const std::set<std::uint16_t>& used, const std::function<std::string()>& draw);

}  // namespace tolvane::lists
