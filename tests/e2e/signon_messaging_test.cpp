// Two engines against the loopback server over real TCP: sign-on in every
// form, refused sign-ons, messages both ways, presence, away message and
// profile.
#include "support/e2e_session.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using User = testing::E2eUser;

// Alice and Bob are on each other's stored lists, so each is told when the other comes, goes away
// or leaves. Carol is on neither list and only signs on.
class SignonMessagingEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  SignonMessagingEndToEnd()
      : E2eSession(testserver::ServerOptions{"127.0.0.1",
                                             0,
                                             {{"alice", "secret1", "alice@example.com"},
                                              {"Bob", "secret2", "bob@example.com"},
                                              {"carol", "secret3", "carol@example.com"}}},
                   [](testserver::Server& s) {
                     s.AddStoredBuddy("alice", "Buddies", "Bob");
                     s.AddStoredBuddy("Bob", "Buddies", "alice");
                   }) {}
};

// Covers three ways to prove a password: the default form, MD5, and MD5 from a digest that was
// already computed. The switches are set before SignOn because they choose the form the sign-on
// uses.
TEST_F(SignonMessagingEndToEnd, RoastedMd5AndHashedSignOns) {
  User alice(io), bob(io), carol(io);
  SignOn(alice, "alice", "secret1", "alice");
  bob.engine.MD5Login(true);
  SignOn(bob, "bob", "secret2", "Bob");  // the server's form of the name
  carol.engine.MD5Login(true);
  // With this on, the password argument is the Base64 digest instead of the password itself.
  carol.engine.HashedPass(true);
  SignOn(carol, "carol", "7kK8SpjKnn/b4F8ARJC6Ob==", "carol");  // Base64 of MD5("secret3")
  EXPECT_TRUE(RunUntil([&] { return Online("alice") && Online("bob") && Online("carol"); }));
  for (const User* u : {&alice, &bob, &carol}) EXPECT_FALSE(u->SawPrefix("LoginError")) << u->Dump();
}

// The same wrong password gives code 5 without MD5 and 1 with it, while an unknown name gives 1
// either way.
TEST_F(SignonMessagingEndToEnd, RefusedSignOnsReportTheServersCode) {
  struct Case {
    const char* name;
    const char* password;
    bool md5;
    const char* event;
  } cases[] = {
      {"alice", "wrong", false, "LoginError\t5"},
      {"alice", "wrong", true, "LoginError\t1"},  // as the real server answers
      {"nobody", "x", false, "LoginError\t1"},
      {"nobody", "x", true, "LoginError\t1"},
  };
  for (const Case& c : cases) {
    // A new user for each case, so a LoginError from the case before can't match.
    User u(io);
    u.engine.MD5Login(c.md5);
    u.engine.Login(c.name, c.password, server.Address(), server.AuthPort());
    // Waits for any LoginError and only then compares the code, so a wrong code fails at once
    // instead of running into the time limit.
    EXPECT_TRUE(RunUntil([&] { return u.SawPrefix("LoginError\t"); })) << c.name << c.md5 << ":\n" << u.Dump();
    EXPECT_TRUE(u.Saw(c.event)) << u.Dump();
    EXPECT_FALSE(u.SawPrefix("LoggedIn"));
  }
}

// One long conversation whose steps depend on each other. The last field of BuddyUpdate is 1 for
// online, 2 for offline and 3 for away.
TEST_F(SignonMessagingEndToEnd, MessagesPresenceAwayAndProfile) {
  User alice(io), bob(io);
  SignOn(alice, "alice", "secret1", "alice");
  bob.engine.MD5Login(true);
  SignOn(bob, "bob", "secret2", "Bob");

  // Each sees the other arrive (the server's class for an unconfirmed account
  // is 0x11, an online user).
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("BuddyUpdate\tBob\t1") && bob.Saw("BuddyUpdate\talice\t1"); }))
      << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();

  alice.engine.SendICBMMessage("bob", "<HTML>hello bob</HTML>");
  EXPECT_TRUE(RunUntil([&] { return bob.Saw("IncomingIM\talice\t<HTML>hello bob</HTML>"); })) << bob.Dump();
  // The recipient may be spelled in any case; the events name the sender in the server's form,
  // such as "Bob" for the user who signed on as "bob".
  bob.engine.SendICBMMessage("ALICE", "hi alice");
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("IncomingIM\tBob\thi alice"); })) << alice.Dump();

  bob.engine.SetProfile("<b>bob's page</b>");
  bob.engine.SetAway("gone fishing");
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("BuddyUpdate\tBob\t3"); })) << alice.Dump();

  alice.engine.GetFullInfo("bob");
  // Only a prefix is compared, as the event goes on with fields this test doesn't fix.
  const std::string profilePrefix = "IncomingProfile\tBob\t<b>bob's page</b>\tgone fishing\t";
  EXPECT_TRUE(RunUntil([&] { return alice.SawPrefix(profilePrefix); })) << alice.Dump();
  EXPECT_TRUE(RunUntil([&] {
    // Capabilities the engine has a name for appear by name, the others as their hexadecimal id,
    // in a single comma-separated field.
    return alice.Saw(
        "IncomingCapabilities\tBob\tTalk, 094613424C7F11D18222444553540000, File Transfer, Direct IM, Buddy Icon, "
        "Add-Ins, File Sharing, 0946134A4C7F11D18222444553540000, Send BuddyList, 0946134D4C7F11D18222444553540000, "
        "0946134E4C7F11D18222444553540000, Chat");
  })) << alice.Dump();

  // The same "online" line is already in the log from bob's arrival, so only events from this
  // index on may count.
  const std::size_t beforeReturn = alice.events.size();
  bob.engine.ReturnFromAway();
  EXPECT_TRUE(RunUntil([&] { return alice.SawSince(beforeReturn, "BuddyUpdate\tBob\t1"); })) << alice.Dump();
  alice.engine.GetProfile("bob", 3);
  // Both the profile and the away field are empty here. The earlier IncomingProfile line has text
  // right after the name, so it can't match this prefix.
  EXPECT_TRUE(RunUntil([&] { return alice.SawPrefix("IncomingProfile\tBob\t\t\t"); })) << alice.Dump();

  alice.engine.WarnUser("bob", false);
  EXPECT_TRUE(RunUntil([&] { return bob.SawPrefix("IncomingWarning\t"); })) << bob.Dump();

  bob.engine.LogOff();
  // Checked without running the loop: LogOff has to report the event before it returns.
  EXPECT_TRUE(bob.Saw("LoggedOff\tbob"));
  // The server must have seen bob leave before the next message is sent, or it could still be
  // delivered to him.
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("BuddyUpdate\tBob\t2"); })) << alice.Dump();
  alice.engine.SendICBMMessage("bob", "still there?");
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("Error\tUser Not Online"); })) << alice.Dump();
}

TEST_F(SignonMessagingEndToEnd, RateNoticesAndWarningLevelsFromTheServer) {
  User alice(io);
  SignOn(alice, "alice", "secret1", "alice");
  // The notices below are addressed by name, so the server must have alice online first.
  ASSERT_TRUE(RunUntil([&] { return Online("alice"); }));
  // Notice codes 2 warning, 3 limited, 4 cleared; 1 (parameters changed) is
  // not reported.
  for (std::uint16_t code : {1, 2, 3, 4})
    server.Run([&](testserver::Server& s) { s.SendRateChange("alice", code); });
  // The last notice is awaited first. All four travel in order on one connection, so by then the
  // earlier ones have arrived and the log can be collected.
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("RateLimitChange\t3\tfalse"); })) << alice.Dump();
  std::vector<std::string> rate;
  for (const std::string& e : alice.events)
    if (e.rfind("RateLimitChange\t", 0) == 0) rate.push_back(e);
  // The reported code is the server's less one: 2, 3 and 4 become 1, 2 and 3. Comparing the whole
  // list also shows that code 1 added no entry.
  EXPECT_EQ(rate, (std::vector<std::string>{"RateLimitChange\t1\ttrue", "RateLimitChange\t2\tfalse",
                                            "RateLimitChange\t3\tfalse"}));

  server.Run([](testserver::Server& s) { s.SendWarningLevel("alice", 255); });
  // The server's level is divided by ten and the remainder dropped: 255 becomes 25.
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("IncomingWarning\t25"); })) << alice.Dump();
}

}  // namespace
}  // namespace tolvane
