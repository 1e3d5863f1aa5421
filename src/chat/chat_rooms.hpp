// The joined chat rooms: name and room id (the index of the room's
// connection), written slot by slot as rooms are joined.  Entries stay when
// a room is left, so a closed room keeps answering to its name.  Only the
// slots written so far hold a record; the others read as empty.
#pragma once

#include "codec/names.hpp"

#include <tolvane/sockets.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::chat {

struct ChatRoomEntry {
  std::string name;    // as the host gave it to JoinChat
  int roomId = 0;
  std::string cookie;  // the room cookie the room was asked for by
};

class ChatRooms {
 public:
  static constexpr int kSlots = kSocketSlots;
  // Slots are used 1, 2, ..., 999, 0, 1, ...; the last one is never written.
  static constexpr int kSlotWrap = kHighestSocketIndex;

  // A room was joined: it becomes the last one and is recorded.
  void Joined(std::string name, int roomId, std::string cookie) {
    lastChatId_ = roomId;
    Record(std::move(name), roomId, std::move(cookie));
  }

  // Advances the slot counter and writes the room at the new slot; returns
  // the slot.
  int Record(std::string name, int roomId, std::string cookie = {}) {
    slotCounter_ = slotCounter_ + 1 >= kSlotWrap ? 0 : slotCounter_ + 1;
    entries_[slotCounter_] = {std::move(name), roomId, std::move(cookie)};
    return slotCounter_;
  }

  // The room id of the first slot (from 0 up) whose name has the same
  // screen-name key, or 0.
  int FindRoomId(std::string_view name) const {
    const std::string key = codec::NormalizeName(name);
    int next = 0;  // the slot after the last one looked at
    for (const auto& [slot, e] : entries_) {
      // An empty slot before this one answers to an empty name first.
      if (slot != next && key.empty()) return 0;
      if (codec::NormalizeName(e.name) == key) return e.roomId;
      next = slot + 1;
    }
    return 0;  // no such name; an empty one finds an empty slot (0)
  }

  // The name of the room recorded last with that room id; empty when none is.
  std::string NameOf(int roomId) const {
    const ChatRoomEntry* latest = nullptr;
    int latestAge = kSlotWrap;
    for (const auto& [slot, e] : entries_) {
      if (e.roomId != roomId) continue;
      const int age = (slotCounter_ - slot + kSlotWrap) % kSlotWrap;  // 0: written last
      if (age < latestAge) {
        latest = &e;
        latestAge = age;
      }
    }
    return latest == nullptr ? std::string() : latest->name;
  }

  // std::out_of_range outside 0..1000.
  const ChatRoomEntry& Entry(int slot) const {
    if (slot < 0 || slot >= kSlots) throw std::out_of_range("chat room slot out of range");
    static const ChatRoomEntry kEmpty{};
    const auto found = entries_.find(slot);
    return found == entries_.end() ? kEmpty : found->second;
  }
  int SlotCounter() const { return slotCounter_; }  // the slot written last
  int LastChatId() const { return lastChatId_; }

  void Reset() noexcept {
    entries_.clear();
    slotCounter_ = 0;
    lastChatId_ = 0;
  }

 private:
  std::map<int, ChatRoomEntry> entries_;  // by slot, the written ones only
  int slotCounter_ = 0;
  int lastChatId_ = 0;
};

}  // namespace tolvane::chat
