// Two engines meet in a chat room on the loopback server over real TCP:
// both join the same room, see each other, talk both ways, and one leaves.
#include "support/e2e_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kChatNavigationFamily = 0x000D;
constexpr std::uint16_t kChatFamily = 0x000E;

struct User : testing::E2eUser {
  using E2eUser::E2eUser;

  bool SawError() const { return SawPrefix("Error\t"); }
  // The room id of the first ChatJoined for that room, or 0.
  int JoinedRoom(const std::string& room) const {
    // The tab at the end closes the room name, so a search for "Lobby" does not match a line about
    // "Lobby2". The comparison is case-sensitive, unlike the engine's own lookup by name.
    const std::string prefix = "ChatJoined\t" + room + "\t";
    for (const std::string& e : events) {
      if (e.rfind(prefix, 0) != 0) continue;
      // The id is the last field: in "ChatJoined\tLobby\t7" the last tab stands before the 7, and
      // stoi gives 7.
      const std::size_t tab = e.rfind('\t');
      return std::stoi(e.substr(tab + 1));
    }
    return 0;
  }
};

// RunUntil waits 10 s at the most and gives up as soon as either user got
// an error reply.
class ChatEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  ChatEndToEnd()
      : E2eSession(testserver::ServerOptions{"127.0.0.1",
                                             0,
                                             {{"alice", "secret1", "alice@example.com"},
                                              {"bob", "secret2", "bob@example.com"}}},
                   {}, 10s) {
    // The check reads users when it is called, so it can be registered while the list is still
    // empty; any_of over no users is false.
    GiveUpWhen([this] { return SawError(); });
  }

  bool SawError() const {
    return std::any_of(users.begin(), users.end(), [](const User* u) { return u->SawError(); });
  }

  bool ServerHasChat() {
    bool has = false;
    // The lambda writes to a local by reference, so this counts on Run having finished the
    // callback when it returns.
    server.Run([&](testserver::Server& s) {
      has = s.ServicePort(kChatNavigationFamily) != 0 && s.ServicePort(kChatFamily) != 0;
    });
    return has;
  }

  // Borrowed pointers to the test's local users; SawError must not be called once those are gone.
  std::vector<const User*> users;
};

// A room's name is carried as it is, ':' included, through both service
// connections the join takes.
TEST_F(ChatEndToEnd, ARoomNamedWithAColonIsJoinedUnderThatName) {
  ASSERT_TRUE(ServerHasChat());
  User alice(io);
  User bob(io);
  users = {&alice, &bob};
  SignOn(alice, "alice", "secret1", "alice");
  SignOn(bob, "bob", "secret2", "bob");
  alice.engine.JoinChat("Time: the room", 4);
  bob.engine.JoinChat("Time: the room", 4);
  ASSERT_TRUE(RunUntil([&] { return alice.JoinedRoom("Time: the room") && bob.JoinedRoom("Time: the room"); }))
      << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();
  const int aliceRoom = alice.JoinedRoom("Time: the room");
  EXPECT_EQ(alice.engine.GetChatID("Time: the room"), aliceRoom);
  alice.engine.SendChatMessage(aliceRoom, "on time");
  const std::string bobHears =
      "IncomingChatMessage\t" + std::to_string(bob.JoinedRoom("Time: the room")) + "\talice\ton time";
  EXPECT_TRUE(RunUntil([&] { return bob.Saw(bobHears); })) << "bob:\n" << bob.Dump();
}

TEST_F(ChatEndToEnd, TwoUsersMeetTalkAndOneLeaves) {
  ASSERT_TRUE(ServerHasChat()) << "the loopback server must offer the chat navigation and chat room services";
  User alice(io);
  User bob(io);
  // Filled before sign-on, so an error reply there already counts.
  users = {&alice, &bob};
  SignOn(alice, "alice", "secret1", "alice");
  SignOn(bob, "bob", "secret2", "bob");

  alice.engine.JoinChat("Lobby", 4);
  ASSERT_TRUE(RunUntil([&] { return alice.JoinedRoom("Lobby") != 0; })) << "alice:\n" << alice.Dump();
  const int aliceRoom = alice.JoinedRoom("Lobby");
  EXPECT_EQ(alice.engine.LastChatID(), aliceRoom);
  EXPECT_EQ(alice.engine.GetChatID("lobby"), aliceRoom);

  bob.engine.JoinChat("lobby", 4);  // the same room: names compare by their key
  ASSERT_TRUE(RunUntil([&] { return bob.JoinedRoom("lobby") != 0; })) << "bob:\n" << bob.Dump();
  // The two engines' ids for the room are not assumed equal, so each expected line is built with
  // the id of the user who receives it.
  const int bobRoom = bob.JoinedRoom("lobby");
  const std::string aliceSeesBob = "ChatUpdate\t" + std::to_string(aliceRoom) + "\tbob\ttrue";
  const std::string bobSeesAlice = "ChatUpdate\t" + std::to_string(bobRoom) + "\talice\ttrue";
  EXPECT_TRUE(RunUntil([&] { return alice.Saw(aliceSeesBob) && bob.Saw(bobSeesAlice); }))
      << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();

  alice.engine.SendChatMessage(aliceRoom, "hello bob");
  const std::string bobHears = "IncomingChatMessage\t" + std::to_string(bobRoom) + "\talice\thello bob";
  EXPECT_TRUE(RunUntil([&] { return bob.Saw(bobHears); })) << "bob:\n" << bob.Dump();

  bob.engine.SendChatMessage(bobRoom, "hi alice, bye");
  const std::string aliceHears = "IncomingChatMessage\t" + std::to_string(aliceRoom) + "\tbob\thi alice, bye";
  EXPECT_TRUE(RunUntil([&] { return alice.Saw(aliceHears); })) << "alice:\n" << alice.Dump();

  bob.engine.LeaveChat(bobRoom);
  // No wait here: ChatLeft must be among bob's events as soon as LeaveChat returns.
  EXPECT_TRUE(bob.Saw("ChatLeft\t" + std::to_string(bobRoom) + "\tbob"));
  const std::string aliceSeesBobLeave = "ChatUpdate\t" + std::to_string(aliceRoom) + "\tbob\tfalse";
  EXPECT_TRUE(RunUntil([&] { return alice.Saw(aliceSeesBobLeave); })) << "alice:\n" << alice.Dump();
  EXPECT_EQ(bob.engine.GetChatID("Lobby"), bobRoom) << "the entry stays after leaving";

  // Looks over both users' whole event lists, since an error need not have spoiled one of the
  // waits above.
  EXPECT_FALSE(SawError()) << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();
}

}  // namespace
}  // namespace tolvane
