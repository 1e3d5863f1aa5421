// The joined chat rooms: name and room id (the index of the room's
// connection), written slot by slot as rooms are joined.
#pragma once

#include <array>
#include <string>

namespace tolvane::commands {

struct ChatRoomEntry {
  std::string name;
  int roomId = 0;
};

struct ChatRooms {
  static constexpr int kSlots = 1001;
  std::array<ChatRoomEntry, kSlots> entries{};
  int slotCounter = 0;  // the slot written last
  int lastChatId = 0;

  void reset() { *this = ChatRooms{}; }
};

}  // namespace tolvane::commands
