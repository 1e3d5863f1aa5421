#include "commands/buddy_list.hpp"

#include "codec/bytes.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "commands/buddy_list_packets.hpp"
#include "control/instance.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"

namespace tolvane::commands {

using detail::Instance;

namespace {
constexpr int kSnacChannel = 2;
void SendOnMain(Instance& inst, const std::string& snac) { net::SendPacket(inst, net::kMainIndex, kSnacChannel, snac); }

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

void AddBuddy(Instance& inst, const std::string& buddy, const std::string& groupId, const std::string& buddyFlag) {
  SendOnMain(inst, AddBuddyPacket(buddy, groupId, buddyFlag, codec::RandomBytes(2)));
  // The host's id is taken now: a fresh deny id must not reuse it.
  if (buddyFlag.size() == 2) inst.buddies.itemIds.insert(static_cast<std::uint16_t>(codec::WordToInt(buddyFlag)));
}

void RemoveBuddy(Instance& inst, const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag) {
  // Both SNACs are built first: a name or id that does not fit sends neither.
  const std::string remove = RemoveBuddyPacket(buddy, groupId, buddyFlag);
  SendOnMain(inst, EditStartPacket());
  SendOnMain(inst, remove);
}

// Each deny item needs an id of its own: a server refuses a second item with
// an id already in the list.
void BlockUser(Instance& inst, const std::string& userName) {
  BuddyStore& store = inst.buddies;
  const std::string key = codec::NormalizeName(userName);
  const auto known = store.denyIds.find(key);
  const std::uint16_t id =
      known != store.denyIds.end() ? known->second : FreshItemId(store.itemIds, [] { return codec::RandomBytes(2); });
  const std::string packet = BlockUserPacket(userName, id);  // a name that does not fit changes nothing
  store.denyIds[key] = id;
  store.itemIds.insert(id);
  SendOnMain(inst, packet);
}

void UnblockUser(Instance& inst, const std::string& userName) {
  BuddyStore& store = inst.buddies;
  const std::string key = codec::NormalizeName(userName);
  const auto known = store.denyIds.find(key);
  const std::uint16_t id = known != store.denyIds.end() ? known->second : kDefaultDenyItemId;
  const std::string packet = UnblockUserPacket(userName, id);
  if (known != store.denyIds.end()) store.denyIds.erase(known);
  SendOnMain(inst, packet);
}

// A server updates only an item it has, under its own id.
void SetPrivacy(Instance& inst, int privacyType) {
  BuddyStore& store = inst.buddies;
  if (store.privacyId) {
    SendOnMain(inst, SetPrivacyPacket(privacyType, *store.privacyId));
    return;
  }
  store.privacyId = kDefaultPrivacyItemId;
  store.itemIds.insert(kDefaultPrivacyItemId);
  SendOnMain(inst, AddPrivacyPacket(privacyType, kDefaultPrivacyItemId));
}

std::string GetGroupFlag(const Instance& inst, const std::string& name) {
  const std::string key = codec::NormalizeName(name);
  for (const StoredGroup& g : inst.buddies.groups)
    if (codec::NormalizeName(g.name) == key) return g.id;
  return {};
}

std::string GetMainGroupFlag(const Instance& inst) {
  for (const StoredGroup& g : inst.buddies.groups)
    if (!g.name.empty()) return g.id;
  return {};
}

}  // namespace tolvane::commands
