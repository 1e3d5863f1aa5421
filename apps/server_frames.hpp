// What a client for people reads from the raw frames the engine shows
// (IncomingPacket) beyond its events: typing notices (04,14) and the ids of
// the stored list's buddy items (13,06), which removing a buddy names.  Each reader takes one whole FLAP frame as
// the event gives it (header included) and uses the engine's own parser of
// that structure where there is one; a frame of another command, or one cut
// short, gives nullopt.  Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

struct TypingNotice {
  std::string user;
  int state = 0;  // 0 none, 1 typed (paused), 2 typing
};
std::optional<TypingNotice> ReadTypingNotice(std::string_view frame);

struct StoredBuddyItem {
  std::string name;
  std::uint16_t groupId = 0;
  std::uint16_t itemId = 0;
};
// The buddy items of a stored list (13,06), in order.
std::optional<std::vector<StoredBuddyItem>> ReadStoredBuddies(std::string_view frame);

}  // namespace tolvane::app
