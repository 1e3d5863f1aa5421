// `tolvane chat --reconnect` keeps running across the loss of its server:
// the loopback server is stopped and started again on the same port, the
// program prints Reconnecting, LoggedIn and Reconnected, its script waits
// for them with /waitfor and goes on.
#include "apps/child_process.hpp"
#include "apps/demo_user.hpp"
#include "apps/program_rig.hpp"

#include "testserver/server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
using app::DemoUser;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(ChatProgramReconnect, KeepsRunningAcrossAServerRestart) {
  auto server = std::make_unique<testserver::ServerThread>(TwoAccounts());
  const std::vector<std::string> args = ChatArgs(*server, "alice", {"--reconnect", "--keep-alive", "30"});
  ChildProcess alice(TOLVANE_PROGRAM, args, {{"TOLVANE_PASSWORD", "Wonder1and"}});
  // The whole script is queued up front, and each /waitfor holds back the lines after it. So the
  // message to bob goes out only in the second session, and the wait for IncomingIM keeps /quit
  // from ending the program before bob has answered.
  alice.Write("/waitfor LoggedIn\n/waitfor Reconnected 30\n/msg bob back again\n/waitfor IncomingIM 10\n/quit\n");
  ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", kLineTimeout)) << alice.Stderr();

  testserver::ServerOptions again = TwoAccounts();
  // Read while the first server still exists, because reset() leaves the pointer null. The program
  // keeps the arguments it was started with, so the new server has to take over this port.
  again.authPort = server->AuthPort();
  server.reset();
  ASSERT_TRUE(alice.ReadUntil("Reconnecting\t1\t", kLineTimeout)) << alice.AllOutput() << alice.Stderr();
  // Started only after Reconnecting was printed, so the program has noticed the loss before a
  // server is there again.
  server = std::make_unique<testserver::ServerThread>(again);
  DemoUser bob("bob", "Bu1lder", /*print=*/false);
  ASSERT_NO_FATAL_FAILURE(SignOn(bob, *server));

  ASSERT_TRUE(alice.ReadUntil("Reconnected\t", kLineTimeout)) << alice.AllOutput() << alice.Stderr();
  bob.Expect({"IncomingIM", "alice", "back again"}, 10s);
  bob.Call([](Tolvane& t) { t.SendICBMMessage("alice", "welcome back"); });
  const auto status = alice.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_EQ(*status, 0) << alice.Stderr();
  const auto& lines = alice.Lines();
  // One sign-on for each server: the second session reports LoggedIn as well as Reconnected.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "LoggedIn\talice"), 2);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "IncomingIM\tbob\twelcome back"), lines.end());
  EXPECT_THAT(alice.Stderr(), Not(HasSubstr("closed the connection")));
}

// Without --reconnect, or when the engine gives up (the password no longer
// works), the loss ends the program with status 1.
TEST(ChatProgramReconnect, EndsWhenTheEngineGivesUp) {
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "--reconnect, password changed" : "no --reconnect");
    auto server = std::make_unique<testserver::ServerThread>(TwoAccounts());
    std::vector<std::string> more;
    if (reconnect) more.push_back("--reconnect");
    ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(*server, "alice", more), {{"TOLVANE_PASSWORD", "Wonder1and"}});
    ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", kLineTimeout)) << alice.Stderr();
    testserver::ServerOptions changed = TwoAccounts();
    changed.authPort = server->AuthPort();
    changed.accounts[0].password = "Changed2pw";
    // The old server must be gone before the next line: make_unique runs before the assignment
    // frees the previous object, so otherwise both would want the same port at once.
    server.reset();
    server = std::make_unique<testserver::ServerThread>(changed);
    const auto status = alice.WaitExit(kExitTimeout);
    ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
    EXPECT_EQ(*status, 1);
    // With --reconnect an attempt is announced first, and the refusal of the old password, not the
    // lost connection itself, is what ends the program.
    if (reconnect) {
      EXPECT_THAT(alice.AllOutput(), HasSubstr("Reconnecting\t1\t"));
      EXPECT_THAT(alice.AllOutput(), HasSubstr("LoginError\t5"));
      EXPECT_THAT(alice.Stderr(), HasSubstr("refused the sign-on of alice (error code 5)"));
    } else {
      EXPECT_THAT(alice.Stderr(), HasSubstr("the server closed the connection"));
    }
  }
}

}  // namespace
}  // namespace tolvane::testing
