// The tolvane program on input it must refuse or bound: arguments the
// engine cannot send, a line over the bound, and its own sign-off.
#include "apps/child_process.hpp"
#include "apps/program_rig.hpp"
#include "apps/line_reader.hpp"

#include "testserver/server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(ChatProgramBounds, RefusedArgumentsAndLongLinesAreReportedAndTheSignOffIsQuiet) {
  testserver::ServerThread server(TwoAccounts());
  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice", {"--md5"}), {{"TOLVANE_PASSWORD", "Wonder1and"}});
  alice.Write("/waitfor LoggedIn\n");
  ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", 10s)) << alice.Stderr();
  const std::string big(70000, 'x');
  alice.Write("/findinterest " + big + "\n/find first=" + big + "\n/join " + big + "\n/passwd old " + big + "\n" +
              std::string(app::kMaxLineBytes + 10, 'y') + "\n/quit\n");
  const auto status = alice.WaitExit(15s);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_EQ(*status, 0) << alice.Stderr();
  for (const char* verb : {"/findinterest: ", "/find: ", "/join: ", "/passwd: "})
    EXPECT_THAT(alice.Stderr(), HasSubstr(verb)) << "nothing said about " << verb;
  EXPECT_THAT(alice.Stderr(), HasSubstr("longer than 1048576 bytes"));
  EXPECT_THAT(alice.AllOutput(), HasSubstr("LoggedOff\talice"));
  EXPECT_THAT(alice.AllOutput(), Not(HasSubstr("DataDropped")));
}

// Input is read only while few commands wait: a script far longer than that
// bound, held up by /wait, still runs to its end.
TEST(ChatProgramBounds, AScriptLongerThanTheInputBoundRunsToTheEnd) {
  testserver::ServerThread server(TwoAccounts());
  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice", {"--md5"}), {{"TOLVANE_PASSWORD", "Wonder1and"}});
  std::string script = "/waitfor LoggedIn\n/wait 0.5\n";
  for (int i = 0; i < 1000; ++i) script += "# " + std::to_string(i) + "\n";
  script += "/rooms\n/quit\n";
  alice.Write(script);
  const auto status = alice.WaitExit(15s);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_EQ(*status, 0) << alice.Stderr();
  EXPECT_THAT(alice.Stderr(), HasSubstr("/rooms: no room joined")) << "the command after the comments";
}

}  // namespace
}  // namespace tolvane::testing
