// The icon bits the main service takes from the buddy-art service
// (bart_service.cpp).
#pragma once

#include "testserver/registry.hpp"
#include "testserver/stored_list.hpp"

#include <string>
#include <vector>

namespace tolvane::testserver {

struct AccountRecord;

// After a list change: 01,21 for every icon item among items, and the
// user's buddies told of an icon the server already holds.
void NoteIconItems(SnacContext& c, const std::vector<SsiItem>& items);
// TLV 0x001D naming the account's icon hash; empty when it has none.
std::string IconTlv(const AccountRecord& account);
// The account's icon hash as stored; nullptr when it has none.
const std::string* IconHash(const AccountRecord& account);

}  // namespace tolvane::testserver
