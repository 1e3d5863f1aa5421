// Two `tolvane chat` processes against the loopback server: one proposes a
// file with /sendfile, the other takes it with /acceptfile, and the file
// arrives identical.
#include "apps/child_process.hpp"
#include "apps/program_rig.hpp"
#include "apps/demo_user.hpp"

#include "testserver/server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::HasSubstr;


TEST(ChatProgramFiles, SendFileAndAcceptFileBetweenTwoPrograms) {
  testserver::ServerOptions options;
  options.accounts = {{"alice", "Wonder1and", "alice@example.com"}, {"bob", "Bu1lder", "bob@example.com"}};
  testserver::ServerThread server(options);
  // The directory name is fixed, so anything an earlier run left behind is removed before the
  // files are written.
  const fs::path dir = fs::temp_directory_path() / "tolvane-program-files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // 1 << 20 is 1048576, the size that the event lines below must report.
  std::string bytes(1u << 20, '\0');
  // Adding i / 256 shifts each block of 256 bytes against the one before: byte 0 is 0, but byte
  // 256 is 1. Neighbouring blocks that were swapped, lost or repeated would therefore show in the
  // comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
  {
    // The inner scope closes the stream, so the whole file is on disk before alice is told to send
    // it.
    std::ofstream out(dir / "photo.bin", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  ChildProcess bob(TOLVANE_PROGRAM, ChatArgs(server, "bob"), {{"TOLVANE_PASSWORD", "Bu1lder"}});
  // Bob has to be online before alice proposes the file to him, so his login is awaited before her
  // program starts.
  ASSERT_TRUE(bob.ReadUntil("LoggedIn\tbob", 10s)) << bob.Stderr();
  ASSERT_TRUE(app::WaitUntilOnline(server, "bob", 10s));
  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice"), {{"TOLVANE_PASSWORD", "Wonder1and"}});
  ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", 10s)) << alice.Stderr();

  // All of bob's commands are queued at once; each /waitfor holds back the ones after it, so
  // /acceptfile is not run before the proposal arrives.
  bob.Write("/waitfor IncomingFileTransfer 20\n/acceptfile " + (dir / "got.bin").string() +
            "\n/waitfor FileTransferComplete 20\n/quit\n");
  alice.Write("/sendfile bob " + (dir / "photo.bin").string() + " a photo\n/waitfor FileTransferComplete 20\n/quit\n");

  ASSERT_TRUE(bob.ReadUntil("IncomingFileTransfer\talice\tphoto.bin\t1048576", 20s)) << bob.Stderr();
  const auto bobStatus = bob.WaitExit(30s);
  const auto aliceStatus = alice.WaitExit(30s);
  ASSERT_TRUE(bobStatus.has_value()) << bob.Stderr();
  ASSERT_TRUE(aliceStatus.has_value()) << alice.Stderr();
  EXPECT_EQ(*bobStatus, 0) << bob.Stderr();
  EXPECT_EQ(*aliceStatus, 0) << alice.Stderr();
  EXPECT_THAT(alice.AllOutput(), HasSubstr("FileTransferConnectionEstablished\n"));
  // 100 is the percentage and 1048576 the bytes moved, so this line marks a complete transfer.
  EXPECT_THAT(alice.AllOutput(), HasSubstr("FileTransferProgress\t100\t1048576\n"));
  EXPECT_THAT(bob.AllOutput(), HasSubstr("IncomingFileTransferProgress\t100\t1048576\n"));
  std::ifstream in(dir / "got.bin", std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  // EXPECT_EQ would print both strings on a mismatch, a megabyte each; this reports only the
  // received size.
  EXPECT_TRUE(got == bytes) << "received " << got.size() << " bytes";
  // Standard error is no terminal here: no progress bar in it.
  EXPECT_THAT(bob.Stderr(), ::testing::Not(HasSubstr("%")));
  // A failed ASSERT returns before this line and leaves the files for a look; the next run clears
  // them at its start.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvane::testing
