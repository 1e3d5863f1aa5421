#include "chat/chat_rooms.hpp"

#include <gtest/gtest.h>

namespace tolvane::chat {
namespace {

TEST(ChatRooms, SlotsRunFromOneTo999ThenWrapToZeroAndNeverUse1000) {
  ChatRooms rooms;
  EXPECT_EQ(rooms.Record("r1", 2), 1) << "the first join writes slot 1";
  for (int join = 2; join <= 999; ++join) ASSERT_EQ(rooms.Record("r" + std::to_string(join), 2), join);
  EXPECT_EQ(rooms.Record("r1000", 3), 0) << "the 1000th join";
  EXPECT_EQ(rooms.Record("r1001", 4), 1) << "the 1001st join";
  EXPECT_EQ(rooms.Entry(0).name, "r1000");
  EXPECT_EQ(rooms.Entry(1).name, "r1001");
  EXPECT_EQ(rooms.Entry(999).name, "r999");
  EXPECT_EQ(rooms.Entry(1000).name, "") << "slot 1000 is never written";
  EXPECT_EQ(rooms.SlotCounter(), 1);
}

TEST(ChatRooms, FindComparesNameKeysAndTakesTheLowestSlot) {
  ChatRooms rooms;
  EXPECT_EQ(rooms.FindRoomId("Lobby"), 0) << "nothing joined";
  rooms.Record("Lobby", 3);
  rooms.Record("Other Room", 5);
  EXPECT_EQ(rooms.FindRoomId("lobby"), 3);
  EXPECT_EQ(rooms.FindRoomId(" L O B B Y "), 3);
  EXPECT_EQ(rooms.FindRoomId("otherroom"), 5);
  EXPECT_EQ(rooms.FindRoomId("Lobby2"), 0);

  // After the wrap, slot 0 holds the newest join and is searched first.
  while (rooms.SlotCounter() != 999) rooms.Record("filler", 9);
  rooms.Record("LOBBY", 7);
  EXPECT_EQ(rooms.SlotCounter(), 0);
  EXPECT_EQ(rooms.FindRoomId("Lobby"), 7);

  rooms.Reset();
  EXPECT_EQ(rooms.FindRoomId("Lobby"), 0);
  EXPECT_EQ(rooms.SlotCounter(), 0);
  EXPECT_EQ(rooms.LastChatId(), 0);
}

}  // namespace
}  // namespace tolvane::chat
