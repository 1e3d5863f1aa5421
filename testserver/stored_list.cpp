/*
 * Keeps one account's list as a flat vector of items and applies the add, update and remove rules
 * to it. The hierarchy lives in the data: a group's member TLV holds the ids of its buddies, and
 * the master group, at ids (0,0), holds the ids of the groups. Add calls Link and Remove calls
 * Unlink to keep those lists in step. Successful changes end in Touch, which stamps the list and
 * raises the process-wide counter that tells World its watcher index is out of date.
 */
#include "testserver/stored_list.hpp"

#include "codec/bytes.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"

#include <algorithm>

namespace tolvane::testserver {

namespace {

// Rebuilds a TLV block with the value of one type replaced (added at the
// end when missing, dropped when value is nullopt).
std::string ReplaceTlv(std::string_view block, std::uint16_t type,
                       const std::optional<std::string>& value) {
  std::string out;
  bool done = false;
  const codec::TlvChain chain = codec::TlvChain::Read(block, codec::TlvRule::kLenient);
  for (const codec::Tlv& t : chain.Items()) {
    // The first TLV of this type is replaced where it stands, so the block keeps its order; later
    // ones of the same type are dropped because done is already set.
    if (t.type == type) {
      if (!done && value) out += codec::MakeTLV(type, *value);
      done = true;
    } else {
      out += codec::MakeTLV(t.type, t.value);
    }
  }
  if (!done && value) out += codec::MakeTLV(type, *value);
  return out;
}

// A missing member TLV gives an empty result. Ids are read only while two bytes remain, so a
// five-byte value gives two ids and its last byte is ignored.
std::vector<std::uint16_t> Members(std::string_view block) {
  std::vector<std::uint16_t> ids;
  auto value = codec::TlvChain::Read(block, codec::TlvRule::kLenient).Find(ssi::kMembersTlv);
  if (!value) return ids;
  codec::ByteReader r(*value);
  while (r.Remaining() >= 2) ids.push_back(r.U16());
  return ids;
}

std::string MembersValue(const std::vector<std::uint16_t>& ids) {
  std::string v;
  for (std::uint16_t id : ids) v += codec::IntToWord(id);
  return v;
}

}  // namespace

std::string SsiItem::Serialize() const {
  return codec::PrefixWordLen(name) + codec::IntToWord(groupId) + codec::IntToWord(itemId) +
         codec::IntToWord(type) + codec::PrefixWordLen(tlvs);
}

// An empty body gives an empty vector. If an item is cut short, the exception leaves the loop and
// the items parsed before it are lost too, so a caller never sees part of a request.
std::vector<SsiItem> ParseSsiItems(std::string_view body) {
  std::vector<SsiItem> items;
  codec::ByteReader r(body);
  while (!r.AtEnd()) {
    SsiItem item;
    item.name = std::string(r.WordLenString());
    item.groupId = r.U16();
    item.itemId = r.U16();
    item.type = r.U16();
    item.tlvs = std::string(r.WordLenString());
    items.push_back(std::move(item));
  }
  return items;
}

// The pointer refers into items_, so a later Add or Remove may leave it dangling.
const SsiItem* StoredList::Find(std::uint16_t groupId, std::uint16_t itemId) const {
  for (const SsiItem& i : items_) {
    if (i.groupId == groupId && i.itemId == itemId) return &i;
  }
  return nullptr;
}

SsiItem* StoredList::FindMutable(std::uint16_t groupId, std::uint16_t itemId) {
  return const_cast<SsiItem*>(Find(groupId, itemId));
}

const SsiItem* StoredList::FindGroup(std::string_view name) const {
  const std::string key = codec::NormalizeName(name);
  for (const SsiItem& i : items_) {
    // Group id 0 is the master group; skipping it means a lookup by name never returns it.
    if (i.type == ssi::kGroup && i.groupId != 0 && codec::NormalizeName(i.name) == key) return &i;
  }
  return nullptr;
}

// Item ids are checked against the whole list, not one group, so a fresh one is unused everywhere.
// 0 is never drawn, because it marks the master group and the group items themselves. Add caps the
// list at 1000 items, so the fallback scan finds a free id by 1001 at the latest.
std::uint16_t StoredList::FreshId(bool group) const {
  // Random ids like the service hands out; a bounded number of tries, then
  // the first free one.
  for (int attempt = 0; attempt < 64; ++attempt) {
    auto id = static_cast<std::uint16_t>(codec::RandomInRange(1, group ? 0x7FFF : 0xFFFF));
    bool used = std::any_of(items_.begin(), items_.end(), [&](const SsiItem& i) {
      return group ? (i.type == ssi::kGroup && i.groupId == id) : i.itemId == id;
    });
    if (!used) return id;
  }
  for (std::uint32_t id = 1; id <= 0xFFFF; ++id) {
    bool used = std::any_of(items_.begin(), items_.end(), [&](const SsiItem& i) {
      return group ? i.groupId == id : i.itemId == id;
    });
    if (!used) return static_cast<std::uint16_t>(id);
  }
  return 0;
}

// Enters a new item's id in its parent's member list: a buddy in its group, a group in the master
// group. Other types have no parent and pass through. If group 5 lists 3 and 7, adding buddy 9
// makes its list 3, 7, 9.
void StoredList::Link(SsiItem item) {
  if (item.type == ssi::kBuddy) {
    SsiItem* group = FindMutable(item.groupId, 0);
    if (group == nullptr || group->type != ssi::kGroup) return;
    auto ids = Members(group->tlvs);
    // The group may have been stored with this id already in its member list; a second entry would
    // then outlive Unlink, which erases only one.
    if (std::find(ids.begin(), ids.end(), item.itemId) != ids.end()) return;
    ids.push_back(item.itemId);
    group->tlvs = ReplaceTlv(group->tlvs, ssi::kMembersTlv, MembersValue(ids));
  } else if (item.type == ssi::kGroup && item.groupId != 0 && item.itemId == 0) {
    // The master group is the client's to store, as with the real server.
    SsiItem* master = FindMutable(0, 0);
    if (master == nullptr || master->type != ssi::kGroup) return;
    auto ids = Members(master->tlvs);
    if (std::find(ids.begin(), ids.end(), item.groupId) != ids.end()) return;
    ids.push_back(item.groupId);
    master->tlvs = ReplaceTlv(master->tlvs, ssi::kMembersTlv, MembersValue(ids));
  }
}

void StoredList::Unlink(const SsiItem& item) {
  SsiItem* parent = nullptr;
  std::uint16_t id = 0;
  if (item.type == ssi::kBuddy) {
    parent = FindMutable(item.groupId, 0);
    id = item.itemId;
  } else if (item.type == ssi::kGroup && item.groupId != 0 && item.itemId == 0) {
    parent = FindMutable(0, 0);
    id = item.groupId;
  }
  // parent is null for items that belong to no member list, such as deny entries, and also when
  // the parent is not stored; both cases have nothing to undo.
  if (parent == nullptr || parent->type != ssi::kGroup) return;
  auto ids = Members(parent->tlvs);
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return;
  ids.erase(it);
  parent->tlvs = ReplaceTlv(parent->tlvs, ssi::kMembersTlv, MembersValue(ids));
}

// Every check runs before the first change, so a refused item leaves the list, its time stamp and
// the change counter as they were. A buddy is refused until its group is stored, so callers must
// add the group first.
std::uint16_t StoredList::Add(SsiItem item, std::uint32_t now) {
  if (items_.size() >= 1000) return ssi::kLimitExceeded;
  if (Find(item.groupId, item.itemId) != nullptr) return ssi::kAlreadyExists;
  if (item.type == ssi::kBuddy) {
    const SsiItem* group = Find(item.groupId, 0);
    if (item.groupId == 0 || group == nullptr || group->type != ssi::kGroup) return ssi::kInvalid;
  }
  if (item.type == ssi::kBuddy || item.type == ssi::kDeny || item.type == ssi::kPermit) {
    const std::string key = codec::NormalizeName(item.name);
    for (const SsiItem& i : items_) {
      // The group id is part of the match, so the same buddy may stand in two groups but not twice
      // in one.
      if (i.type == item.type && i.groupId == item.groupId && codec::NormalizeName(i.name) == key) {
        return ssi::kInvalid;  // already in the list under another id
      }
    }
  }
  items_.push_back(item);
  Link(items_.back());
  Touch(now);
  return ssi::kOk;
}

// Replaces the whole item, type and TLVs included, and calls neither Link nor Unlink: a group's
// member list becomes exactly what the caller sent.
std::uint16_t StoredList::Update(SsiItem item, std::uint32_t now) {
  SsiItem* existing = FindMutable(item.groupId, item.itemId);
  if (existing == nullptr) return ssi::kNotFound;
  *existing = std::move(item);
  Touch(now);
  return ssi::kOk;
}

std::uint16_t StoredList::Remove(const SsiItem& item, std::uint32_t now) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const SsiItem& i) {
    return i.groupId == item.groupId && i.itemId == item.itemId;
  });
  if (it == items_.end()) return ssi::kNotFound;
  // The argument is matched by its ids alone, so Unlink works from the stored item, whose type
  // decides the parent. It is copied first because the erase invalidates the iterator.
  SsiItem removed = *it;
  items_.erase(it);
  Unlink(removed);
  Touch(now);
  return ssi::kOk;
}

std::uint16_t StoredList::EnsureGroup(std::string_view name, std::uint32_t now) {
  if (const SsiItem* g = FindGroup(name)) return g->groupId;
  // A client stores the master group before its first group.
  if (Find(0, 0) == nullptr) Add(SsiItem{"", 0, 0, ssi::kGroup, codec::MakeTLV(ssi::kMembersTlv, "")}, now);
  const std::uint16_t id = FreshId(true);
  Add(SsiItem{std::string(name), id, 0, ssi::kGroup, codec::MakeTLV(ssi::kMembersTlv, "")}, now);
  return id;
}

void StoredList::AddBuddy(std::string_view group, std::string_view buddy, std::uint32_t now) {
  const std::uint16_t gid = EnsureGroup(group, now);
  // For a buddy already in the group, Add returns kInvalid, which is ignored here, so seeding the
  // same buddy twice changes nothing.
  Add(SsiItem{std::string(buddy), gid, FreshId(false), ssi::kBuddy, ""}, now);
}

void StoredList::AddDeny(std::string_view name, std::uint32_t now) {
  Add(SsiItem{std::string(name), 0, FreshId(false), ssi::kDeny, ""}, now);
}

namespace {
bool HasNamed(const std::vector<SsiItem>& items, std::uint16_t type, std::string_view name) {
  return std::any_of(items.begin(), items.end(),
                     [&](const SsiItem& i) { return i.type == type && codec::SameName(i.name, name); });
}
}  // namespace

std::vector<std::string> StoredList::Buddies() const {
  std::vector<std::string> names;
  std::vector<std::string> keys;
  for (const SsiItem& i : items_) {
    if (i.type != ssi::kBuddy) continue;
    std::string key = codec::NormalizeName(i.name);
    // A buddy stored in two groups is reported once, with the spelling of the item stored first.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    names.push_back(i.name);
  }
  return names;
}

bool StoredList::HasBuddy(std::string_view name) const { return HasNamed(items_, ssi::kBuddy, name); }
bool StoredList::HasDeny(std::string_view name) const { return HasNamed(items_, ssi::kDeny, name); }
bool StoredList::HasPermit(std::string_view name) const { return HasNamed(items_, ssi::kPermit, name); }

std::uint8_t StoredList::PrivacyMode() const {
  for (const SsiItem& i : items_) {
    if (i.type != ssi::kPrivacy) continue;
    auto mode = codec::TlvChain::Read(i.tlvs, codec::TlvRule::kLenient).Find(ssi::kPrivacyModeTlv);
    // The first privacy item that carries a mode decides, and only the first byte of its value
    // counts; items without a mode are passed over.
    if (mode && !mode->empty()) return static_cast<std::uint8_t>((*mode)[0]);
  }
  return ssi::kDenySome;
}

bool StoredList::Blocks(std::string_view other) const {
  switch (PrivacyMode()) {
    case ssi::kPermitAll: return false;
    case ssi::kDenyAll: return true;
    case ssi::kPermitSome: return !HasPermit(other);
    case ssi::kPermitBuddies: return !HasBuddy(other);
    case ssi::kDenySome:
    // A mode byte outside the known values, such as 9, is treated like kDenySome.
    default: return HasDeny(other);
  }
}

// Collects pointers in passes, so the stored order stays untouched and each item is written
// exactly once. Items stored as group 5, a deny entry, the master group and a buddy of group 5
// come out as deny entry, master group, group 5, buddy.
std::string StoredList::Serialize() const {
  std::vector<const SsiItem*> order;
  for (const SsiItem& i : items_) {
    // A buddy whose group has been removed has nothing stored at (groupId, 0), so it goes out here
    // with the loose items; the others wait for their group.
    if (i.type != ssi::kGroup && !(i.type == ssi::kBuddy && Find(i.groupId, 0) != nullptr)) {
      order.push_back(&i);
    }
  }
  if (const SsiItem* master = Find(0, 0); master != nullptr && master->type == ssi::kGroup) {
    order.push_back(master);
  }
  for (const SsiItem& g : items_) {
    if (g.type != ssi::kGroup || g.groupId == 0 || g.itemId != 0) continue;
    order.push_back(&g);
    for (const SsiItem& b : items_) {
      if (b.type == ssi::kBuddy && b.groupId == g.groupId) order.push_back(&b);
    }
  }
  // Anything not placed yet (groups with an item id, odd items) keeps its place at the end.
  for (const SsiItem& i : items_) {
    if (std::find(order.begin(), order.end(), &i) == order.end()) order.push_back(&i);
  }
  std::string out(1, '\0');
  // The count fits its word because Add never lets the list grow past 1000 items.
  out += codec::IntToWord(static_cast<long long>(order.size()));
  for (const SsiItem* i : order) out += i->Serialize();
  out += codec::NumToDWord(lastChange_);
  return out;
}

}  // namespace tolvane::testserver
