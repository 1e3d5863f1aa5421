// Texts beyond ASCII between two engines in the Utf8 text mode, over real
// TCP through the loopback server (which relays every charset as it is):
// instant messages in Latin-1, the BMP and beyond it, a chat message, an
// away message and a profile read back, and a direct IM.
#include "support/e2e_session.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/text.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tolvane {
namespace {

using namespace std::chrono_literals;
using User = testing::E2eUser;

class TextEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  TextEndToEnd()
      : E2eSession(testserver::ServerOptions{"127.0.0.1",
                                             0,
                                             {{"alice", "secret1", "alice@example.com"},
                                              {"bob", "secret2", "bob@example.com"}}},
                   [](testserver::Server& s) { s.AddStoredBuddy("alice", "Buddies", "bob"); }, 10s) {}

  // The room id of the ChatJoined line for room, or 0.
  static int Room(const User& u, const std::string& room) {
    for (const std::string& e : u.events)
      if (e.rfind("ChatJoined\t" + room + "\t", 0) == 0) return std::stoi(e.substr(e.rfind('\t') + 1));
    return 0;
  }
};

TEST_F(TextEndToEnd, NonAsciiTextsArriveAsTheyWereWritten) {
  User alice(io), bob(io);
  SignOn(alice, "alice", "secret1", "alice");
  SignOn(bob, "bob", "secret2", "bob");
  ASSERT_TRUE(RunUntil([&] { return Online("alice") && Online("bob"); }));

  // Instant messages: the charset each went in is reported with it.
  struct Case {
    const char* what;
    std::string text;
    int charset;
  } cases[] = {
      {"Latin-1", "caf\xC3\xA9 cr\xC3\xA8me", 3},
      {"BMP", "h\xC3\xA9llo \xE2\x9C\x93 \xE2\x82\xAC", 2},
      {"astral", "<b>\xF0\x9F\x98\x80</b> ok", 2},
  };
  for (const Case& c : cases) {
    const std::size_t mark = bob.Mark();
    alice.engine.SendICBMMessage("bob", c.text);
    EXPECT_TRUE(RunUntilSeen(bob, mark, "IncomingIM\talice\t" + EscapeBytes(c.text))) << c.what << bob.Dump();
    EXPECT_TRUE(bob.SawPrefix("IncomingMessage\talice\t" + EscapeBytes(PlainText(c.text)) + "\t" +
                              std::to_string(c.charset) + "\t"))
        << c.what << bob.Dump();
  }
  // What went over the wire for the BMP text, as a host in the Bytes mode
  // sees it: UCS-2BE, relayed as it was sent.
  bob.engine.Settings().textEncoding = TextEncoding::Bytes;
  std::size_t mark = bob.Mark();
  alice.engine.SendICBMMessage("bob", "\xC3\xA9\xE2\x9C\x93");
  EXPECT_TRUE(RunUntilSeen(bob, mark, "IncomingIM\talice\t\\x00\\xE9'\\x13")) << bob.Dump();
  bob.engine.Settings().textEncoding = TextEncoding::Utf8;

  // An away message and a profile, read back: alice sees bob go away (the
  // server took both), then asks for both.
  const std::string away = "D\xC3\xA9jeuner \xE2\x9C\x93";
  const std::string profile = "<b>\xF0\x9F\x9A\xB2 B\xC3\xB6" "b</b>";
  bob.engine.SetProfile(profile);
  bob.engine.SetAway(away);
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("BuddyUpdate\tbob\t3"); })) << alice.Dump();
  alice.engine.GetFullInfo("bob");
  EXPECT_TRUE(RunUntil([&] {
    return alice.SawPrefix("IncomingProfile\tbob\t" + EscapeBytes(profile) + "\t" + EscapeBytes(away) + "\t");
  })) << alice.Dump();

  // A chat message (the room's name is bytes, as it was given).
  const std::string room = "Caf\xC3\xA9 room";
  alice.engine.JoinChat(room, 4);
  bob.engine.JoinChat(room, 4);
  ASSERT_TRUE(RunUntil([&] { return Room(alice, EscapeBytes(room)) && Room(bob, EscapeBytes(room)); }))
      << alice.Dump() << bob.Dump();
  const int aliceRoom = Room(alice, EscapeBytes(room));
  const int bobRoom = Room(bob, EscapeBytes(room));
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("ChatUpdate\t" + std::to_string(aliceRoom) + "\tbob\ttrue"); }))
      << alice.Dump();
  const std::string said = "na\xC3\xAFve \xE2\x9C\x93 \xF0\x9F\x98\x80";
  alice.engine.SendChatMessage(aliceRoom, said);
  EXPECT_TRUE(RunUntil([&] {
    return bob.Saw("IncomingChatMessage\t" + std::to_string(bobRoom) + "\talice\t" + EscapeBytes(said));
  })) << bob.Dump();

  // A direct IM.
  alice.engine.SendDirectIMRequest("bob", "127.0.0.1");
  ASSERT_TRUE(RunUntil([&] { return bob.Saw("IncomingDCRequest\talice"); })) << bob.Dump();
  bob.engine.AcceptDC("alice");
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("DCEstablished\tbob") && bob.Saw("DCEstablished\talice"); }))
      << alice.Dump() << bob.Dump();
  const std::string direct = "\xC3\xA7" "a va? \xE2\x9C\x93 \xF0\x9F\x98\x80";
  alice.engine.SendDCMessage("bob", direct);
  EXPECT_TRUE(RunUntil([&] { return bob.Saw("IncomingMessage\talice\t" + EscapeBytes(direct) + "\t2\t-"); }))
      << bob.Dump();
  EXPECT_TRUE(bob.Saw("IncomingDCMessage\talice\t" + EscapeBytes(direct))) << bob.Dump();
}

}  // namespace
}  // namespace tolvane
