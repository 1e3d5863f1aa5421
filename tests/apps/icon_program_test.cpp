// /icon and /geticon of `tolvane chat`: one program publishes an icon file,
// another fetches it through the loopback server's buddy-art service into a
// file of its own.
#include "apps/child_process.hpp"
#include "apps/program_rig.hpp"

#include "codec/files.hpp"
#include "testserver/server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;



// Alice's program must have its icon accepted before bob's program starts, and it stays signed on
// until bob's has exited. Waits in each script and ReadUntil here keep that order, so nothing
// depends on sleeps.
TEST(ChatProgram, IconPublishedByOneProgramIsFetchedIntoAFileByAnother) {
  testserver::ServerOptions options;
  options.accounts = {{"alice", "Wonder1and", "alice@example.com"}, {"bob", "Bu1lder", "bob@example.com"}};
  testserver::ServerThread server(options);
  // Bob's stored list holds alice, so his program gets the BuddyUpdate that his script waits for
  // before it asks for her icon.
  server.Run([](testserver::Server& s) { s.AddStoredBuddy("bob", "Buddies", "alice"); });

  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("tolvane-icon-program-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The length is given because the data holds NUL bytes: built from the pointer alone, the string
  // would end after 7 bytes.
  const std::string icon("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01"
                         "\x00\x00\x02\x02\x44\x01\x00\x3b",
                         35);
  const std::string in = (dir / "mine.gif").string();
  const std::string out = (dir / "hers.gif").string();
  codec::WriteFileBytes(in, icon);

  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice"), {{"TOLVANE_PASSWORD", "Wonder1and"}});
  alice.Write("/waitfor LoggedIn\n/icon " + in + "\n");
  ASSERT_TRUE(alice.ReadUntil("AdminResult\t5\ttrue", kLineTimeout)) << alice.Stderr();

  ChildProcess bob(TOLVANE_PROGRAM, ChatArgs(server, "bob"), {{"TOLVANE_PASSWORD", "Bu1lder"}});
  // The last /geticon gives --host no value, so it must print the usage line and still let /quit
  // end the program with status 0.
  bob.Write("/waitfor BuddyUpdate\n/geticon alice --file " + out + "\n/waitfor IncomingBuddyIcon\n"
            "/geticon nobody\n/waitfor IncomingNoIcon\n/geticon alice --host\n/quit\n");
  const auto status = bob.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << bob.Stderr();
  EXPECT_EQ(*status, 0) << bob.Stderr();
  const auto& lines = bob.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "IncomingBuddyIcon\talice\t35 bytes in " + out), lines.end())
      << bob.AllOutput();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "IncomingNoIcon\tnobody"), lines.end()) << bob.AllOutput();
  EXPECT_NE(bob.Stderr().find("usage: /geticon NAME [--file FILE] [--host HOST[:PORT]]"), std::string::npos)
      << bob.Stderr();
  // The whole content is compared, since the printed count of 35 says nothing about the bytes
  // themselves.
  EXPECT_EQ(codec::ReadFileBytes(out), icon);

  alice.Write("/quit\n");
  EXPECT_TRUE(alice.WaitExit(kExitTimeout).has_value()) << alice.Stderr();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvane::testing
