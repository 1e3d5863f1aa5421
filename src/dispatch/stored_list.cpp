#include "dispatch/stored_list.hpp"

#include "codec/names.hpp"
#include "codec/reader.hpp"
#include "commands/buddy_list_packets.hpp"
#include "control/instance.hpp"
#include "dispatch/list_account_handlers.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace tolvane::dispatch {

namespace {

// Group id, item id, type and TLV-block length after an item's name.
constexpr std::size_t kWordsAfterName = 8;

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

// Items are taken only when their name, surrounding blanks removed, is a
// valid screen name; the master group (empty name) and names with
// punctuation or inner blanks never are.
bool HasValidName(const ListItem& item) {
  std::string trimmed = TrimBlanks(item.name);
  return codec::IsValidScreenName(trimmed);
}

std::string RemoveNuls(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

std::vector<ListItem> ReadListItems(std::string_view body) {
  std::vector<ListItem> items;
  codec::ByteReader r(body);
  if (r.Remaining() < 3) return items;
  r.Skip(1);  // version
  const std::size_t count = r.U16();
  while (items.size() < count && r.Remaining() >= 2) {
    const std::size_t nameLength = codec::ByteReader(r.Peek()).U16();
    if (r.Remaining() < 2 + nameLength + kWordsAfterName) break;
    ListItem item;
    item.name = std::string(r.WordLenString());
    item.groupId = std::string(r.Bytes(2));
    item.itemId = r.U16();
    item.type = r.U16();
    const std::size_t blockLength = r.U16();
    if (r.Remaining() < blockLength) break;
    r.Skip(blockLength);
    items.push_back(std::move(item));
  }
  return items;
}

namespace {

std::string GroupKey(const std::string& name) { return LowerCase(TrimBlanks(name)); }

void FileGroup(commands::BuddyStore& store, const ListItem& item) {
  if (!HasValidName(item)) return;
  const std::string key = GroupKey(item.name);
  auto same = [&](const commands::StoredGroup& g) { return g.id == item.groupId; };
  const auto group = std::find_if(store.groups.begin(), store.groups.end(), same);
  const bool nameTaken = std::any_of(store.groups.begin(), store.groups.end(), [&](const commands::StoredGroup& g) {
    return g.id != item.groupId && GroupKey(g.name) == key;
  });
  if (nameTaken) return;
  if (group != store.groups.end())
    group->name = item.name;
  else
    store.groups.push_back({item.name, item.groupId});
}

void FileBuddy(commands::BuddyStore& store, const ListItem& item) {
  // Buddy names must be valid as they stand (only zero bytes, which this
  // removes, are ignored); that also covers the trimmed test of the others.
  std::string name = item.name;
  if (!codec::IsValidScreenName(name)) return;
  if (!store.buddyKeys.insert(codec::NormalizeName(name)).second) return;
  store.buddies.push_back({std::move(name), item.groupId});
}

void FileDeny(commands::BuddyStore& store, const ListItem& item) {
  const std::string key = codec::NormalizeName(item.name);
  store.denyIds[key] = item.itemId;
  if (HasValidName(item) && store.blockedKeys.insert(key).second) store.blocked.push_back(item.name);
}

}  // namespace

ListReport FileStoredList(commands::BuddyStore& store, const std::vector<ListItem>& items) {
  for (const ListItem& item : items) {
    store.itemIds.insert(item.itemId);
    switch (item.type) {
      case kGroupItem: FileGroup(store, item); break;
      case kBuddyItem: FileBuddy(store, item); break;
      case kDenyItem: FileDeny(store, item); break;
      case kPrivacyItem: store.privacyId = item.itemId; break;
      default: break;
    }
  }

  std::map<std::string, std::string> members;  // group id -> names, each followed by CR LF
  for (const commands::StoredBuddy& b : store.buddies) members[b.groupId] += b.name + "\r\n";

  ListReport report;
  for (commands::StoredGroup& group : store.groups) {
    const auto found = members.find(group.id);
    if (found == members.end() || group.name.empty()) continue;
    group.name = RemoveNuls(group.name);
    report.buddyList += "Group [" + group.name + "]\r\n" + found->second;
  }
  for (const std::string& name : store.blocked) report.blockedUsers += name + "\r\n";
  return report;
}

// The first list of a login is followed by the list activation; later lists
// of the same login are not.  Every 13,06 raises an event with the whole list
// known so far, so the last part of a split list reports all of it.
void HandleStoredList(detail::Instance& inst, int /*index*/, const codec::SnacView& snac) {
  if (inst.signon.listActivated == 0) {
    net::SendPacket(inst, net::kMainIndex, 2, commands::ListActivationPacket());
    inst.signon.listActivated = 1;
  }
  const ListReport report = FileStoredList(inst.buddies, ReadListItems(snac.body));
  inst.Events().IncomingBuddyList(report.buddyList, report.blockedUsers);
}

}  // namespace tolvane::dispatch
