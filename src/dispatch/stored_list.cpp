#include "dispatch/stored_list.hpp"

#include "codec/names.hpp"
#include "codec/reader.hpp"
#include "commands/buddy_list_packets.hpp"
#include "control/instance.hpp"
#include "dispatch/list_account_handlers.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"

#include <algorithm>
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

ListReport FileStoredList(commands::BuddyStore& store, const std::vector<ListItem>& items) {
  store.count = 0;
  std::set<std::string> groupKeys;
  for (const ListItem& item : items) {
    if (item.type != kGroupItem || !HasValidName(item)) continue;
    if (!groupKeys.insert(LowerCase(TrimBlanks(item.name))).second) continue;
    commands::StoredGroup& group = store.Entry(static_cast<std::size_t>(store.count));
    group.name = item.name;
    group.id = item.groupId;
    ++store.count;
  }

  std::set<std::string> buddyKeys;
  for (const ListItem& item : items) {
    if (item.type != kBuddyItem) continue;
    // Buddy names must be valid as they stand (only zero bytes, which this
    // removes, are ignored); that also covers the trimmed test of the others.
    std::string name = item.name;
    if (!codec::IsValidScreenName(name)) continue;
    if (!buddyKeys.insert(codec::NormalizeName(name)).second) continue;
    const auto end = store.groups.begin() + store.count;
    const auto group =
        std::find_if(store.groups.begin(), end, [&](const commands::StoredGroup& g) { return g.id == item.groupId; });
    if (group != end) group->members += name + "\r\n";
  }

  ListReport report;
  for (int i = 0; i < store.count; ++i) {
    commands::StoredGroup& group = store.groups[static_cast<std::size_t>(i)];
    if (group.members.empty() || group.name.empty()) continue;
    group.name = RemoveNuls(group.name);
    report.buddyList += "Group [" + group.name + "]\r\n" + group.members;
  }

  std::set<std::string> blockedKeys;
  for (const ListItem& item : items) {
    if (item.type != kDenyItem || !HasValidName(item)) continue;
    if (blockedKeys.insert(codec::NormalizeName(item.name)).second) report.blockedUsers += item.name + "\r\n";
  }
  return report;
}

// The first list of a login is followed by the list activation; later lists
// of the same login are not.  A list split over several SNACs is handled
// SNAC by SNAC, each raising its own event.
void HandleStoredList(detail::Instance& inst, int /*index*/, const codec::SnacView& snac) {
  if (inst.signon.listActivated == 0) {
    net::SendPacket(inst, net::kMainIndex, 2, commands::ListActivationPacket());
    inst.signon.listActivated = 1;
  }
  const ListReport report = FileStoredList(inst.buddies, ReadListItems(snac.body));
  inst.Events().IncomingBuddyList(report.buddyList, report.blockedUsers);
}

}  // namespace tolvane::dispatch
