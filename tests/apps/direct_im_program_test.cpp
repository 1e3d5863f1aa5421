// Two `tolvane chat` programs set up a direct IM through the loopback
// server and talk over it both ways.
#include "apps/child_process.hpp"
#include "apps/program_rig.hpp"
#include "apps/demo_user.hpp"

#include "testserver/server.hpp"

#include <gtest/gtest.h>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;



// The proposal's address TLV 0x0003 as an IncomingPacket line shows it:
// 127.0.0.1, the local end of a main connection to the loopback server.
constexpr const char* kProposedLoopback = "\\x00\\x03\\x00\\x04\\x7F\\x00\\x00\\x01";

bool SawPacketWith(const ChildProcess& p, const std::string& piece) {
  for (const std::string& line : p.Lines())
    if (line.starts_with("IncomingPacket\t") && line.find(piece) != std::string::npos) return true;
  return false;
}

// Both relay styles: with the byte-for-byte one the peer connects to just
// what /dim proposed, so the proposal must carry an address that works.
TEST(ChatProgram, DirectImBetweenTwoPrograms) {
  for (const auto relay : {testserver::RendezvousRelay::RewriteAddress, testserver::RendezvousRelay::ByteForByte}) {
    SCOPED_TRACE(relay == testserver::RendezvousRelay::ByteForByte ? "byte for byte" : "rewrite address");
    testserver::ServerOptions options;
    options.accounts = {{"alice", "Wonder1and", "alice@example.com"}, {"bob", "Bu1lder", "bob@example.com"}};
    options.rendezvousRelay = relay;
    testserver::ServerThread server(options);
    ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice"), {{"TOLVANE_PASSWORD", "Wonder1and"}});
    std::vector<std::string> bobArgs = ChatArgs(server, "bob");
    bobArgs.push_back("--packets");
    ChildProcess bob(TOLVANE_PROGRAM, bobArgs, {{"TOLVANE_PASSWORD", "Bu1lder"}});
    alice.Write("/waitfor LoggedIn\n");
    bob.Write("/waitfor LoggedIn\n");
    ASSERT_TRUE(app::WaitUntilOnline(server, "alice", 10s)) << alice.Stderr();
    ASSERT_TRUE(app::WaitUntilOnline(server, "bob", 10s)) << bob.Stderr();

    // Without an address /dim proposes the local address of the main connection.
    alice.Write("/dim bob\n/waitfor DCEstablished 10\n/dmsg bob hi from alice\n");
    bob.Write("/waitfor IncomingDCRequest 10\n/acceptdim alice\n/waitfor DCEstablished 10\n/dmsg alice hi from bob\n");
    ASSERT_TRUE(bob.ReadUntil("IncomingDCRequest\talice", kLineTimeout)) << bob.Stderr();
    EXPECT_TRUE(SawPacketWith(bob, kProposedLoopback)) << bob.AllOutput();
    ASSERT_TRUE(bob.ReadUntil("DCEstablished\talice", kLineTimeout)) << bob.Stderr();
    ASSERT_TRUE(alice.ReadUntil("DCEstablished\tbob", kLineTimeout)) << alice.Stderr();
    EXPECT_TRUE(bob.ReadUntil("IncomingDCMessage\talice\thi from alice", kLineTimeout)) << bob.Stderr();
    EXPECT_TRUE(alice.ReadUntil("IncomingDCMessage\tbob\thi from bob", kLineTimeout)) << alice.Stderr();

    alice.Write("/dclose bob\n/quit\n");
    bob.Write("/quit\n");
    for (ChildProcess* p : {&alice, &bob}) {
      const auto status = p->WaitExit(kExitTimeout);
      ASSERT_TRUE(status.has_value()) << p->Stderr();
      EXPECT_EQ(*status, 0) << p->Stderr();
    }
    EXPECT_EQ(alice.Stderr().find("no IPv4 local address"), std::string::npos) << alice.Stderr();
  }
}

}  // namespace
}  // namespace tolvane::testing
