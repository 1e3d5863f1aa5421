// The joined chat rooms: name and room id (the index of the room's
// connection), written slot by slot as rooms are joined.  Entries stay when
// a room is left, so a closed room keeps answering to its name.
#pragma once

#include "codec/names.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tolvane::commands {

struct ChatRoomEntry {
  std::string name;    // as the host gave it to JoinChat
  int roomId = 0;
  std::string cookie;  // the room cookie the room was asked for by
};

struct ChatRooms {
  static constexpr int kSlots = 1001;
  // Slots are used 1, 2, ..., 999, 0, 1, ...; the last one is never written.
  static constexpr int kSlotWrap = 1000;

  std::array<ChatRoomEntry, kSlots> entries{};
  int slotCounter = 0;  // the slot written last
  int lastChatId = 0;

  // Advances the slot counter and writes the room at the new slot; returns
  // the slot.
  int Record(std::string name, int roomId, std::string cookie = {}) {
    slotCounter = slotCounter + 1 >= kSlotWrap ? 0 : slotCounter + 1;
    entries[static_cast<std::size_t>(slotCounter)] = {std::move(name), roomId, std::move(cookie)};
    return slotCounter;
  }

  // The room id of the first slot (from 0 up) whose name has the same
  // screen-name key, or 0.
  int FindRoomId(std::string_view name) const {
    const std::string key = codec::NormalizeName(name);
    for (const ChatRoomEntry& e : entries)
      if (codec::NormalizeName(e.name) == key) return e.roomId;
    return 0;
  }

  void reset() { *this = ChatRooms{}; }
};

}  // namespace tolvane::commands
