/*
 * Puts a buddy into a group, storing the group first when none is known. The group id comes from
 * the engine if it has one, else from the caller's map of groups stored during this sign-on, else
 * from a random pick that is sent to the server. The map is written after that send, so a send
 * that throws leaves no entry and the next try stores the group again.
 */
#include "apps/buddy_groups.hpp"

#include <cctype>
#include <stdexcept>

namespace tolvane::app {
namespace {
// High byte first: 0x0013 becomes the bytes 00 13. The braces build the string from a list of
// characters, so zero bytes are kept and the result is two bytes long.
std::string Word(unsigned value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
}  // namespace

std::string StoreGroupPacket(std::string_view groupName, std::string_view groupId, std::uint16_t requestWord) {
  // The length goes out as one 16-bit word; Word would turn 65536 into 00 00 and the name would be
  // read as other fields.
  if (groupName.size() > 0xFFFF) throw std::length_error("the group name is longer than 65535 bytes");
  std::string packet = Word(0x0013) + Word(0x0008) + Word(0x0000) + Word(requestWord) + Word(0x0008);
  packet += Word(static_cast<unsigned>(groupName.size()));
  packet += groupName;
  packet += groupId;
  packet += Word(0x0000);  // item id: a group item has none
  packet += Word(0x0001);  // type: group
  packet += Word(0x0000);  // no TLVs
  return packet;
}

std::string NameKey(std::string_view name) {
  std::string key;
  for (char c : name)
    if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string FreshId(std::mt19937& random, const std::set<std::string>& taken) {
  std::uniform_int_distribution<unsigned> pick(1, 0x7FFF);
  // Bounded: with at most a few hundred taken ids a free one turns up at
  // once; the last pick is used whatever happens.
  std::string id;
  for (int attempt = 0; attempt < 64; ++attempt) {
    id = Word(pick(random));
    if (taken.count(id) == 0) break;
  }
  return id;
}

unsigned IdNumber(std::string_view id) {
  if (id.size() != 2) return 0;
  // The casts to unsigned char keep bytes above 7F from turning negative. Bytes 01 02 give 1 * 256
  // + 2 = 258.
  return (static_cast<unsigned>(static_cast<unsigned char>(id[0])) << 8) |
         static_cast<unsigned char>(id[1]);
}

AddedBuddy AddBuddyToGroup(Tolvane& engine, const std::string& buddy, const std::string& group,
                           CreatedGroups& created, std::mt19937& random) {
  AddedBuddy added;
  added.group = group;
  added.groupId = group.empty() ? engine.GetMainGroupFlag() : engine.GetGroupFlag(group);
  if (added.groupId.empty()) {
    // The default name is filled in only here, so an existing first group is reported with an
    // empty name.
    if (added.group.empty()) added.group = std::string(kDefaultGroupName);
    const std::string key = NameKey(added.group);
    if (auto known = created.find(key); known != created.end()) {
      added.groupId = known->second;
    } else {
      std::set<std::string> taken;
      for (const auto& entry : created) taken.insert(entry.second);
      added.groupId = FreshId(random, taken);
      const auto requestWord = static_cast<std::uint16_t>(IdNumber(FreshId(random)));
      engine.SendPacket(1, 2, StoreGroupPacket(added.group, added.groupId, requestWord));
      created[key] = added.groupId;
      added.groupStored = true;
    }
  }
  added.buddyFlag = FreshId(random);
  engine.AddBuddy(buddy, added.groupId, added.buddyFlag);
  return added;
}

}  // namespace tolvane::app
