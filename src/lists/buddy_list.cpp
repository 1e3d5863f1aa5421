#include "lists/buddy_list.hpp"

#include "codec/bytes.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "lists/buddy_list_packets.hpp"
#include "lists/stored_list.hpp"
#include "net/connection_table.hpp"

#include <stdexcept>

namespace tolvane::lists {

namespace {
constexpr int kSnacChannel = 2;
void SendOnMain(const ListContext& ctx, const std::string& snac) {
  ctx.net.SendPacket(net::kMainIndex, kSnacChannel, snac);
}

bool IsFree(const std::set<std::uint16_t>& used, std::uint16_t id) {
  return id != 0 && id != kDefaultDenyItemId && id != kDefaultPrivacyItemId && !used.contains(id);
}
}  // namespace

std::uint16_t FreshItemId(const std::set<std::uint16_t>& used, const std::function<std::string()>& draw) {
  constexpr int kDraws = 64;
  for (int i = 0; i < kDraws; ++i) {
    const auto id = static_cast<std::uint16_t>(codec::WordToInt(draw()));
    if (IsFree(used, id)) return id;
  }
  for (std::uint32_t id = 1; id <= 0xFFFF; ++id)
    if (IsFree(used, static_cast<std::uint16_t>(id))) return static_cast<std::uint16_t>(id);
  // Every id is taken: no list gets near that, and the server will refuse
  // the item whichever id it has.
  return static_cast<std::uint16_t>(codec::WordToInt(draw()));
}

std::uint16_t WordOf(const std::string& twoBytes) {
  return twoBytes.size() == 2 ? static_cast<std::uint16_t>(codec::WordToInt(twoBytes)) : 0;
}

void AddBuddy(const ListContext& ctx, const std::string& buddy, const std::string& groupId,
              const std::string& buddyFlag) {
  const std::string random = codec::RandomBytes(2);
  SendOnMain(ctx, BuildAddBuddy(buddy, groupId, buddyFlag, random));
  ctx.store.AddPending({(static_cast<std::uint32_t>(WordOf(random)) << 16) | 0x0008, kListAdd, kBuddyItem, buddy,
                        groupId, WordOf(buddyFlag)});
  // The host's id is taken now: a fresh deny id must not reuse it.
  if (buddyFlag.size() == 2) ctx.store.NoteItemId(static_cast<std::uint16_t>(codec::WordToInt(buddyFlag)));
}

void RemoveBuddy(const ListContext& ctx, const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag) {
  // Both SNACs are built first: a name or id that does not fit sends neither.
  const std::string remove = BuildRemoveBuddy(buddy, groupId, buddyFlag);
  SendOnMain(ctx, BuildEditStart());
  SendOnMain(ctx, remove);
  ctx.store.AddPending({kRemoveBuddyRequestId, kListRemove, kBuddyItem, buddy, codec::IntToWord(groupId),
                        static_cast<std::uint16_t>(buddyFlag)});
}

// Each deny item needs an id of its own: a server refuses a second item with
// an id already in the list.
void BlockUser(const ListContext& ctx, const std::string& userName) {
  BuddyStore& store = ctx.store;
  const std::string key = codec::NormalizeName(userName);
  const std::optional<std::uint16_t> known = store.DenyId(key);
  const std::uint16_t id = known ? *known : FreshItemId(store.ItemIds(), [] { return codec::RandomBytes(2); });
  const std::string packet = BuildBlockUser(userName, id);  // a name that does not fit changes nothing
  store.RememberDeny(key, id);
  SendOnMain(ctx, packet);
  store.AddPending({kBlockRequestId, kListAdd, kDenyItem, userName, codec::IntToWord(0), id});
}

void UnblockUser(const ListContext& ctx, const std::string& userName) {
  BuddyStore& store = ctx.store;
  const std::string key = codec::NormalizeName(userName);
  const std::uint16_t id = store.DenyId(key).value_or(kDefaultDenyItemId);
  const std::string packet = BuildUnblockUser(userName, id);
  store.ForgetDeny(key);
  SendOnMain(ctx, packet);
  store.AddPending({kUnblockRequestId, kListRemove, kDenyItem, userName, codec::IntToWord(0), id});
}

// A server updates only an item it has, under its own id.
void SetPrivacy(const ListContext& ctx, int privacyType) {
  BuddyStore& store = ctx.store;
  if (const std::optional<std::uint16_t> id = store.PrivacyId()) {
    SendOnMain(ctx, BuildSetPrivacy(privacyType, *id));
    store.AddPending({kSetPrivacyRequestId, kListUpdate, kPrivacyItem, "", codec::IntToWord(0), *id});
    return;
  }
  store.SetPrivacyId(kDefaultPrivacyItemId);
  SendOnMain(ctx, BuildAddPrivacy(privacyType, kDefaultPrivacyItemId));
  store.AddPending({kAddPrivacyRequestId, kListAdd, kPrivacyItem, "", codec::IntToWord(0), kDefaultPrivacyItemId});
}

void AddGroup(const ListContext& ctx, const std::string& groupName) {
  BuddyStore& store = ctx.store;
  std::string trimmed = groupName;
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  if (!codec::IsValidScreenName(trimmed))
    throw std::invalid_argument("AddGroup: a group name is 3 to 16 letters and digits, not \"" + groupName + "\"");
  if (!store.GroupIdOf(groupName).empty())
    throw std::logic_error("AddGroup: the list already has a group called " + groupName);
  std::set<std::uint16_t> taken;
  for (const StoredGroup& g : store.Groups()) taken.insert(WordOf(g.id));
  const std::uint16_t id = FreshItemId(taken, [] {
    std::string bytes = codec::RandomBytes(2);
    bytes[0] = static_cast<char>(bytes[0] & 0x7F);
    return bytes;
  });
  SendOnMain(ctx, BuildAddGroup(groupName, id));
  store.AddPending({kAddGroupRequestId, kListAdd, kGroupItem, groupName, codec::IntToWord(id), 0});
}

std::string GetGroupFlag(const BuddyStore& store, const std::string& name) { return store.GroupIdOf(name); }

std::string GetBuddyFlag(const BuddyStore& store, const std::string& name) {
  const std::optional<std::uint16_t> id = store.BuddyItemId(codec::NormalizeName(name));
  return id ? codec::IntToWord(*id) : std::string();
}

std::string GetMainGroupFlag(const BuddyStore& store) { return store.MainGroupId(); }

}  // namespace tolvane::lists
