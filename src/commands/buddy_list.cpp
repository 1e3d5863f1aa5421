#include "commands/buddy_list.hpp"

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
}  // namespace

void AddBuddy(Instance& inst, const std::string& buddy, const std::string& groupId, const std::string& buddyFlag) {
  SendOnMain(inst, AddBuddyPacket(buddy, groupId, buddyFlag, codec::RandomBytes(2)));
}

void RemoveBuddy(Instance& inst, const std::string& buddy, std::int32_t groupId, std::int32_t buddyFlag) {
  // Both SNACs are built first: a name or id that does not fit sends neither.
  const std::string remove = RemoveBuddyPacket(buddy, groupId, buddyFlag);
  SendOnMain(inst, EditStartPacket());
  SendOnMain(inst, remove);
}

void BlockUser(Instance& inst, const std::string& userName) { SendOnMain(inst, BlockUserPacket(userName)); }

void UnblockUser(Instance& inst, const std::string& userName) { SendOnMain(inst, UnblockUserPacket(userName)); }

void SetPrivacy(Instance& inst, int privacyType) { SendOnMain(inst, SetPrivacyPacket(privacyType)); }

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
