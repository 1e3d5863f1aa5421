// File transfers between two engines through the loopback server over real
// TCP on 127.0.0.1: the file arrives identical, replaces a longer one
// exactly, does not go to a stranger that connects first, and a transfer
// that breaks leaves the target as it was.
#include "codec/digest.hpp"
#include "codec/snac.hpp"
#include "rendezvous/rendezvous_block.hpp"
#include "support/e2e_session.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "support/file_bytes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace tolvane {
namespace {

using testing::ReadAll;
using testing::WriteAll;

namespace fs = std::filesystem;
using User = testing::E2eUser;

// Every event of a user still goes to its lines; a test hooks the few it
// needs to act on at once.
class HookedEvents : public EventLineWriter {
 public:
  // Installs itself as the engine's event receiver, so a test creates it before the traffic it
  // wants to hook. Lines still reach user.events, which keeps Saw and Dump working.
  explicit HookedEvents(User& user)
      : EventLineWriter([&user](const std::string& line) { user.events.push_back(line); }) {
    user.engine.SetEvents(this);
  }
  void IncomingPacket(int& /*index*/, std::string& frame) override {
    if (onPacket) onPacket(frame);
  }
  void IncomingFileTransferProgress(std::int32_t percent, std::int32_t bytes) override {
    // The line is recorded before the hook runs, because the hook may end the transfer from inside
    // this call.
    EventLineWriter::IncomingFileTransferProgress(percent, bytes);
    if (onProgress) onProgress();
  }
  // Both hooks may stay empty; calling an empty std::function would throw, hence the checks above.
  std::function<void(const std::string&)> onPacket;
  std::function<void()> onProgress;
};

class FileTransferEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  FileTransferEndToEnd()
      : E2eSession(testserver::ServerOptions{"127.0.0.1", 0, {{"alice", "secret1", ""}, {"bob", "secret2", ""}}}, {},
                   std::chrono::seconds(20)) {
    // The test's name in the path keeps the tests of this suite out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("tolvane-e2e-ft-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left behind, such as a stale .part file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~FileTransferEndToEnd() override {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the process.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  // A file of n bytes holding every byte value.
  std::string MakeFile(const std::string& name, std::size_t n) {
    std::string bytes(n, '\0');
    // 131 is odd, so each full run of 256 bytes holds every value once, and i / 256 shifts the
    // next run by one: bytes 0, 1 and 2 are 0, 131 and 6, while byte 256 is 1. Neighbouring blocks
    // that were swapped or lost therefore show. The pattern repeats after 65536 bytes.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    WriteAll(Path(name), bytes);
    return bytes;
  }

  // Keeps a reference to the user and the bare pointer who, so callers pass a string literal.
  void Diagnose(User& u, const char* who) {
    u.engine.Settings().diagnostics = [who, &u](const Diagnostic& d) {
      u.events.push_back(std::string("diagnostic\t") + who + "\t" + d.source + "\t" + d.reason);
    };
  }

  // alice and bob signed on, each with its diagnostics among its events.
  bool SignOnBoth(User& alice, User& bob) {
    SignOn(alice, "alice", "secret1", "alice");
    SignOn(bob, "bob", "secret2", "bob");
    // False means the wait ran out. The diagnostics hooks go in only after this, so those raised
    // during sign-on are not among the events.
    if (!RunUntil([&] { return Online("alice") && Online("bob"); })) return false;
    Diagnose(alice, "alice");
    Diagnose(bob, "bob");
    return true;
  }

  void SendFrom(User& from, const std::string& name, std::size_t size, const std::string& to = "bob") {
    // The size travels as a signed 32-bit number, so test files have to stay below 2 GiB. The same
    // name serves as the local file and as the name offered to the peer.
    from.engine.SendFile(to, Path(name).string(), name, "here it is", static_cast<std::int32_t>(size), "127.0.0.1");
  }

  fs::path dir_;
};

TEST_F(FileTransferEndToEnd, FiveMebibytesArriveIdenticalAndReplaceALongerFile) {
  User alice(io), bob(io);
  ASSERT_TRUE(SignOnBoth(alice, bob));
  const std::size_t size = 5u << 20;
  const std::string sent = MakeFile("every-byte.bin", size);
  const fs::path target = Path("received.bin");
  // The old file is 12345 bytes longer than the new one, so writing over it without cutting it
  // would leave a tail that the size check finds.
  WriteAll(target, std::string(size + 12345, 'x'));

  SendFrom(alice, "every-byte.bin", size);
  ASSERT_TRUE(RunUntil([&] { return bob.SawPrefix("IncomingFileTransfer\t"); })) << bob.Dump() << "alice:\n" << alice.Dump();
  EXPECT_TRUE(bob.Saw("IncomingFileTransfer\talice\tevery-byte.bin\t" + std::to_string(size)));
  bob.engine.AcceptFile(target.string());
  // Checked before io runs again: the engine counts as busy from the call on, not from the
  // connection.
  EXPECT_TRUE(bob.engine.InFileTransfer());
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("FileTransferComplete") && bob.Saw("FileTransferComplete"); }))
      << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();

  EXPECT_EQ(fs::file_size(target), size);
  // Comparing digests keeps a failure message short instead of printing megabytes of binary data.
  EXPECT_EQ(codec::Md5Digest(ReadAll(target)), codec::Md5Digest(sent));
  EXPECT_FALSE(fs::exists(Path("received.bin.part")));
  EXPECT_FALSE(alice.engine.InFileTransfer());
  EXPECT_FALSE(bob.engine.InFileTransfer());

  // Events in order on both sides: progress rising to 100 between the
  // connection and the completion.
  for (User* u : {&alice, &bob}) {
    const std::string progress = u == &alice ? "FileTransferProgress\t" : "IncomingFileTransferProgress\t";
    std::vector<std::string> seen;
    // Picks out the transfer's events by a word in their names. A diagnostic mentioning it would
    // be kept too and fail the order check below.
    for (const std::string& e : u->events)
      if (e.find("File") != std::string::npos) seen.push_back(e);
    // An opening event, at least one progress and the completion. Stopping here also keeps the
    // seen.size() - 2 below from wrapping around.
    ASSERT_GE(seen.size(), 3u) << u->Dump();
    std::size_t at = 0;
    if (u == &alice) {
      EXPECT_EQ(seen[at++], "FileTransferConnectionEstablished");
    } else {
      EXPECT_EQ(seen[at++].rfind("IncomingFileTransfer\talice", 0), 0u);
    }
    long lastBytes = -1;
    // Stops one short of the end, since the last event is the completion and is checked on its
    // own.
    for (; at + 1 < seen.size(); ++at) {
      ASSERT_EQ(seen[at].rfind(progress, 0), 0u) << seen[at];
      // The byte count follows the last tab: a line ending in "100\t5242880" gives 5242880.
      // Starting from -1 lets a first report of 0 bytes pass.
      const long bytes = std::stol(seen[at].substr(seen[at].rfind('\t') + 1));
      EXPECT_GT(bytes, lastBytes);
      lastBytes = bytes;
    }
    EXPECT_EQ(seen[seen.size() - 2], progress + "100\t" + std::to_string(size));
    EXPECT_EQ(seen.back(), "FileTransferComplete");
    EXPECT_FALSE(u->SawPrefix("Error")) << u->Dump();
  }
}

TEST_F(FileTransferEndToEnd, AStrangerConnectingFirstGetsNoFileAndTheRealPeerDoes) {
  User alice(io), bob(io);
  ASSERT_TRUE(SignOnBoth(alice, bob));
  HookedEvents bobEvents(bob);
  int port = 0;
  // Sees every packet bob receives. Those that do not parse as rendezvous messages throw and leave
  // the port alone; the substr skips the 6-byte frame header.
  bobEvents.onPacket = [&](const std::string& frame) {
    try {
      const rendezvous::RendezvousMessage m = rendezvous::ParseRendezvousMessage(codec::ParseSnac(std::string_view(frame).substr(6)));
      port = m.block.Port();
    } catch (const std::exception&) {
    }
  };
  const std::string sent = MakeFile("secret.bin", 300000);
  SendFrom(alice, "secret.bin", sent.size());
  ASSERT_TRUE(RunUntil([&] { return bob.SawPrefix("IncomingFileTransfer\t") && port != 0; })) << bob.Dump();

  // The stranger takes the prompt and answers it with a cookie of its own.
  boost::asio::ip::tcp::socket stranger(io);
  std::string prompt(256, '\0');
  std::string after(4096, '\0');
  bool closed = false;
  std::size_t strangerGot = 0;
  // Each step starts from the completion of the one before, all on the io context that alice's
  // engine needs to answer. A failed assertion in a handler leaves only that handler, and the test
  // then fails at the wait for closed.
  stranger.async_connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port)},
                         [&](const boost::system::error_code& ec) {
                           ASSERT_FALSE(ec) << ec.message();
                           boost::asio::async_read(stranger, boost::asio::buffer(prompt), [&](const boost::system::error_code& ec2, std::size_t) {
                             ASSERT_FALSE(ec2) << ec2.message();
                             std::string ack = prompt;
                             // Ten bytes from offset 6 are replaced: two of type, turning the
                             // prompt into an acknowledgement, and eight of cookie. The length
                             // stays 256 and the rest echoes alice's own header, so only the
                             // cookie is wrong.
                             ack.replace(6, 10, std::string("\x02\x02", 2) + "WRONGCOO");
                             boost::asio::write(stranger, boost::asio::buffer(ack));
                             stranger.async_read_some(boost::asio::buffer(after), [&](const boost::system::error_code& ec3, std::size_t n) {
                               strangerGot = n;
                               // Either ending counts, since TCP may report a close as a reset
                               // when unread data was pending. Receiving data would leave closed
                               // false.
                               closed = ec3 == boost::asio::error::eof || ec3 == boost::asio::error::connection_reset;
                             });
                           });
                         });
  ASSERT_TRUE(RunUntil([&] { return closed; }));
  EXPECT_EQ(prompt.substr(0, 4), "OFT2");
  EXPECT_EQ(strangerGot, 0u) << "not one file byte";
  EXPECT_FALSE(alice.SawPrefix("FileTransferConnectionEstablished")) << alice.Dump();

  const fs::path target = Path("got.bin");
  // bob accepts only after the stranger has been turned away, so this also shows that alice's
  // listener survived it.
  bob.engine.AcceptFile(target.string());
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("FileTransferComplete") && bob.Saw("FileTransferComplete"); }))
      << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
  EXPECT_TRUE(ReadAll(target) == sent);
}

TEST_F(FileTransferEndToEnd, ABrokenTransferLeavesTheTargetUntouched) {
  User alice(io), bob(io);
  ASSERT_TRUE(SignOnBoth(alice, bob));
  HookedEvents bobEvents(bob);
  bool cut = false;
  // Runs inside bob's progress event. The flag limits the log-off to the first report, and 8 MiB
  // leaves plenty unsent at that point.
  bobEvents.onProgress = [&] {
    if (!cut) alice.engine.LogOff();  // the sender goes away after the first piece
    cut = true;
  };
  const std::string sent = MakeFile("big.bin", 8u << 20);
  const fs::path target = Path("keep.bin");
  WriteAll(target, "the file that was there");

  SendFrom(alice, "big.bin", sent.size());
  ASSERT_TRUE(RunUntil([&] { return bob.SawPrefix("IncomingFileTransfer\t"); })) << bob.Dump() << "alice:\n" << alice.Dump();
  bob.engine.AcceptFile(target.string());
  ASSERT_TRUE(RunUntil([&] { return bob.SawPrefix("Error\t"); })) << bob.Dump();
  // Checked without another wait, so the close has to be reported by the time the error has been
  // seen.
  EXPECT_TRUE(bob.SawPrefix("ConnectionClosed\t")) << bob.Dump();
  EXPECT_TRUE(bob.SawPrefix("Error\tfile transfer of big.bin from alice failed")) << bob.Dump();
  EXPECT_FALSE(bob.Saw("FileTransferComplete"));
  // The old content must survive whole: received bytes may not reach the target before the
  // transfer is complete, and the partial file must be gone as well.
  EXPECT_EQ(ReadAll(target), "the file that was there");
  EXPECT_FALSE(fs::exists(Path("keep.bin.part")));
  EXPECT_FALSE(bob.engine.InFileTransfer());
}

}  // namespace
}  // namespace tolvane
