// Direct IM between two engines through the loopback server over real TCP,
// in both relay styles of today's servers: proposal, a stranger with a
// wrong cookie, acceptance, messages, typing, a file, close, refusal and
// cancel.
#include "support/e2e_session.hpp"

#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "directim/odc2_packets.hpp"
#include "rendezvous/rendezvous_block.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolvane {
namespace {

using User = testing::E2eUser;
using testserver::RendezvousRelay;

// Keeps the port of the last direct-IM proposal a user received.
class ProposalTap : public EventLineWriter {
 public:
  ProposalTap(User& user) : EventLineWriter([&user](const std::string& line) { user.events.push_back(line); }) {}
  void IncomingPacket(int& index, std::string& data) override {
    // The 16 bytes are a 6-byte frame header plus the 10-byte SNAC header behind it, so the parse
    // below has a whole header to read. Byte 1 of the frame is its channel, and 2 carries SNACs.
    if (index != 1 || data.size() < 16 || data[1] != 2) return;
    const codec::SnacView snac = codec::ParseSnac(std::string_view(data).substr(6));
    // The message body opens with an 8-byte cookie and a 2-byte channel, so body[9] is the
    // channel's low byte; 2 marks a rendezvous message, and ordinary messages stop here.
    if (snac.Id() != codec::snac::kIncomingMessage || snac.body.size() < 10 || snac.body[9] != 2) return;
    try {
      const rendezvous::RendezvousMessage m = rendezvous::ParseRendezvousMessage(snac);
      // Other rendezvous types, such as a cancel, leave the port of the last proposal in place.
      if (m.block.type == rendezvous::kProposal) port = m.block.Port();
    } catch (const std::exception&) {
    }
  }
  // Stays 0 until a proposal has been parsed, which the test uses as its sign that none was seen.
  int port = 0;
};

class DirectImEndToEnd : public ::testing::TestWithParam<RendezvousRelay>, protected testing::E2eSession {
 protected:
  // The server options have to be complete before the base is constructed, so a lambda called on
  // the spot fills in the relay style of this run.
  DirectImEndToEnd()
      : E2eSession([](testserver::RendezvousRelay relay) {
          testserver::ServerOptions options{"127.0.0.1",
                                            0,
                                            {{"alice", "secret1", "alice@example.com"},
                                             {"bob", "secret2", "bob@example.com"}}};
          options.rendezvousRelay = relay;
          return options;
        }(GetParam())) {}
};

// One session runs through all the steps, and the recorded events pile up from step to step.
// Wherever an event can occur a second time, the check has to start from a mark.
TEST_P(DirectImEndToEnd, ProposalStrangerAcceptMessagesFileCloseRejectCancel) {
  User alice(io), bob(io);
  ProposalTap tap(bob);
  bob.engine.SetEvents(&tap);
  for (User* u : {&alice, &bob}) {
    // The pointer u is captured by value, since the loop variable is gone by the time a diagnostic
    // arrives.
    u->engine.Settings().diagnostics = [u](const Diagnostic& d) { u->events.push_back("diag " + d.source + " " + d.reason); };
    u->engine.Settings().textEncoding = TextEncoding::Bytes;  // every byte value goes through as it is
  }
  SignOn(alice, "alice", "secret1", "alice");
  SignOn(bob, "bob", "secret2", "bob");
  ASSERT_TRUE(RunUntil([&] { return Online("alice") && Online("bob"); }));

  alice.engine.SendDirectIMRequest("bob", "127.0.0.1");
  ASSERT_TRUE(RunUntil([&] { return bob.Saw("IncomingDCRequest\talice"); })) << bob.Dump() << alice.Dump();
  ASSERT_NE(tap.port, 0);

  // A third client with a wrong cookie gets nothing and is closed.
  boost::asio::ip::tcp::socket stranger(io);
  // This blocking connect works although alice's listener shares the io context: the kernel
  // completes the TCP handshake before her engine accepts.
  stranger.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(tap.port)});
  // The frame is well formed and only its cookie is wrong. The explicit length 8 keeps the two
  // trailing zero bytes, which a plain literal would cut off after six.
  boost::asio::write(stranger, boost::asio::buffer(directim::BuildOdc2Frame(
                                   directim::BuildGreetingFrame(std::string("\x66\x66\x66\x66\x66\x66\0\0", 8), "alice"))));
  std::string got(16, '\0');
  bool ended = false;
  std::size_t gotBytes = 0;
  // The read is asynchronous because alice can only close the connection while RunUntil drives io.
  // If she sent bytes instead, ended would stay false and the wait would fail.
  stranger.async_read_some(boost::asio::buffer(got), [&](const boost::system::error_code& ec, std::size_t n) {
    ended = static_cast<bool>(ec);
    gotBytes = n;
  });
  EXPECT_TRUE(RunUntil([&] { return ended; }));
  EXPECT_EQ(gotBytes, 0u);
  EXPECT_FALSE(alice.SawPrefix("DCEstablished")) << alice.Dump();

  // The real peer connects afterwards.
  bob.engine.AcceptDC("alice");
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("DCEstablished\tbob") && bob.Saw("DCEstablished\talice"); }))
      << "alice:\n" << alice.Dump() << "bob:\n" << bob.Dump();

  std::string every;
  // The counter is an int so that the loop can end; an unsigned char would wrap from 255 to 0.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  alice.engine.SetDCTyping("bob", 1);
  alice.engine.SendDCMessage("bob", every);
  bob.engine.SetDCTyping("alice", 2);
  bob.engine.SendDCMessage("alice", "hello alice");
  // The payload holds tabs, newlines and a zero byte, so it is compared in the escaped form that
  // event lines use.
  EXPECT_TRUE(RunUntil([&] { return bob.Saw("IncomingDCMessage\talice\t" + EscapeBytes(every)); })) << bob.Dump();
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("IncomingDCMessage\tbob\thello alice"); })) << alice.Dump();

  // A file of this process's own: both relay styles may run at once.
  const std::string fileName = "tolvane_e2e_dim_" + std::to_string(::getpid()) + ".bin";
  const std::string path = (std::filesystem::temp_directory_path() / fileName).string();
  { std::ofstream(path, std::ios::binary) << "abc" + every.substr(0, 60); }
  bob.engine.SendDCFile("alice", path);
  // Nothing has driven io since SendDCFile returned, so this step requires the call itself to have
  // read the file, or at least opened it.
  std::remove(path.c_str());
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("IncomingDCFile\tbob\t" + fileName + "\tabc" + EscapeBytes(every.substr(0, 60))); }))
      << alice.Dump();

  const std::size_t beforeClose = bob.Mark();
  alice.engine.CloseDCConnection("bob");
  EXPECT_TRUE(RunUntil([&] {
    for (std::size_t i = beforeClose; i < bob.events.size(); ++i)
      if (bob.events[i].rfind("ConnectionClosed\t", 0) == 0) return true;
    return false;
  })) << bob.Dump();
  bob.engine.CloseDCConnection("alice");

  // Refused: the proposer learns it.
  alice.engine.SendDirectIMRequest("bob", "127.0.0.1");
  // Taken after the request but before io runs again, so bob cannot have received it yet. Without
  // the mark, the IncomingDCRequest line of the first proposal would satisfy the wait at once.
  std::size_t mark = bob.Mark();
  ASSERT_TRUE(RunUntilSeen(bob, mark, "IncomingDCRequest\talice")) << bob.Dump();
  bob.engine.RejectDC("alice");
  EXPECT_TRUE(RunUntil([&] { return alice.Saw("DCRejected\tbob"); })) << alice.Dump();

  // Cancelled: the recipient learns it and the entry is gone.
  alice.engine.SendDirectIMRequest("bob", "127.0.0.1");
  mark = bob.Mark();
  ASSERT_TRUE(RunUntilSeen(bob, mark, "IncomingDCRequest\talice")) << bob.Dump();
  // The cookie names the proposal just sent, so it has to be read before alice sends another
  // message.
  alice.engine.CancelReq(alice.engine.LastMessageCookie(), "bob");
  EXPECT_TRUE(RunUntilSeen(bob, mark, "DCRejected\talice")) << bob.Dump();
  // RejectDC throws when it finds no entry for the peer, which shows that the cancel removed it.
  EXPECT_THROW(bob.engine.RejectDC("alice"), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(RelayStyles, DirectImEndToEnd,
                         ::testing::Values(RendezvousRelay::ByteForByte, RendezvousRelay::RewriteAddress),
                         [](const auto& info) {
                           return std::string(info.param == RendezvousRelay::ByteForByte ? "ByteForByte"
                                                                                         : "RewriteAddress");
                         });

}  // namespace
}  // namespace tolvane
