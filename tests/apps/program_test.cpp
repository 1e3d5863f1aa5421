// The built tolvane program, run as a child process against the loopback
// server, driven through its standard input.
#include "apps/child_process.hpp"
#include "apps/program_rig.hpp"
#include "apps/demo_user.hpp"

#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
using app::DemoUser;
using ::testing::HasSubstr;
using ::testing::Not;




bool HasLine(const ChildProcess& child, const std::string& line) {
  const auto& lines = child.Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ChatProgram, SignsOnExchangesMessagesAndQuits) {
  testserver::ServerThread server(TwoAccounts());
  DemoUser bob("bob", "Bu1lder", /*print=*/false);
  ASSERT_NO_FATAL_FAILURE(SignOn(bob, server));

  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice", {"--md5"}), {{"TOLVANE_PASSWORD", "Wonder1and"}});
  alice.Write("/waitfor LoggedIn\n/msg bob Hello from the program\n");
  ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", kLineTimeout)) << alice.Stderr();
  bob.Expect({"IncomingIM", "alice", "Hello from the program"}, 10s);

  // Bytes outside printable ASCII come out escaped, one event per line.
  bob.Call([](Tolvane& t) { t.SendICBMMessage("alice", "tab\there\\back"); });
  ASSERT_TRUE(alice.ReadUntil("IncomingIM\t", kLineTimeout)) << alice.Stderr();
  EXPECT_EQ(alice.Lines().back(), "IncomingIM\tbob\ttab\\x09here\\\\back");

  alice.Write("/waitfor IncomingIM 5\n/quit\n");
  const auto status = alice.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_EQ(*status, 0) << alice.Stderr();
  EXPECT_TRUE(HasLine(alice, "LoggedOff\talice")) << alice.AllOutput();
  EXPECT_THAT(alice.AllOutput() + alice.Stderr(), Not(HasSubstr("Wonder1and")));
}

TEST(ChatProgram, ARefusedSignOnExitsNonZero) {
  testserver::ServerThread server(TwoAccounts());
  for (const bool md5 : {false, true}) {
    SCOPED_TRACE(md5 ? "MD5 sign-on" : "roasted sign-on");
    std::vector<std::string> more;
    if (md5) more.push_back("--md5");
    ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice", more), {{"TOLVANE_PASSWORD", "Wrong9pass"}});
    alice.Write("/msg bob never sent\n");
    const auto status = alice.WaitExit(kExitTimeout);
    ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
    EXPECT_NE(*status, 0);
    EXPECT_THAT(alice.AllOutput(), HasSubstr("LoginError\t"));
    EXPECT_THAT(alice.AllOutput(), Not(HasSubstr("LoggedIn\t")));
    EXPECT_THAT(alice.Stderr(), HasSubstr("refused"));
    EXPECT_THAT(alice.AllOutput() + alice.Stderr(), Not(HasSubstr("Wrong9pass")));
  }
}

TEST(ChatProgram, AnUnreachableServerExitsNonZero) {
  // A loopback port that nothing listens on: bind one, then let it go.
  std::uint16_t port = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = acceptor.local_endpoint().port();
  }
  ChildProcess alice(TOLVANE_PROGRAM,
                     {"chat", "--server", "127.0.0.1:" + std::to_string(port), "--user", "alice", "--timeout", "5"},
                     {{"TOLVANE_PASSWORD", "Wonder1and"}});
  const auto status = alice.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_NE(*status, 0);
  EXPECT_THAT(alice.Stderr(), HasSubstr("cannot reach 127.0.0.1:" + std::to_string(port)));
}

// A server on 127.0.0.1 that takes one connection, writes bytes to it,
// reads the client's first answer when asked to, and hangs up.
class OneShotServer {
 public:
  OneShotServer(std::string bytes, bool readAnswer)
      : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}), bytes_(std::move(bytes)) {
    acceptor_.async_accept([this, readAnswer](const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket) {
      if (ec) return;
      boost::system::error_code ignored;
      boost::asio::write(socket, boost::asio::buffer(bytes_), ignored);
      if (readAnswer) {
        char answer[64];
        socket.read_some(boost::asio::buffer(answer), ignored);
      }
      socket.close(ignored);
    });
    thread_ = std::thread([this] { io_.run_for(std::chrono::seconds(30)); });
  }
  ~OneShotServer() { Stop(); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  void Stop() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::string bytes_;
  std::thread thread_;
};

// A server that hangs up during the sign-on (here right after its greeting)
// ends the program at once, not when the sign-on time-out runs out.
TEST(ChatProgram, AServerThatHangsUpDuringTheSignOnExitsNonZero) {
  OneShotServer server(std::string{'*', 1, 0, 1, 0, 4, 0, 0, 0, 1}, /*readAnswer=*/false);  // greeting
  ChildProcess alice(TOLVANE_PROGRAM,
                     {"chat", "--server", server.Address(), "--user", "alice", "--timeout", "600"},
                     {{"TOLVANE_PASSWORD", "Wonder1and"}});
  alice.Write("/msg bob never sent\n");
  const auto status = alice.WaitExit(kExitTimeout);
  server.Stop();
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_EQ(*status, 1) << alice.Stderr();
  EXPECT_THAT(alice.Stderr(), HasSubstr("closed the connection"));
  EXPECT_THAT(alice.AllOutput() + alice.Stderr(), Not(HasSubstr("Wonder1and")));
}

// With --verbose, a frame the engine drops is reported on standard error
// with its connection and reason: here an MD5 key reply cut short.
TEST(ChatProgram, VerbosePrintsWhatTheEngineDropped) {
  OneShotServer server(std::string{'*', 1, 0, 1, 0, 4, 0, 0, 0, 1,  // greeting
                                   '*', 2, 0, 2, 0, 10, 0, 0x17, 0, 0x07, 0, 0, 0, 0, 0, 0},  // 17,07 without its key
                       /*readAnswer=*/true);
  ChildProcess alice(TOLVANE_PROGRAM,
                     {"chat", "--server", server.Address(), "--user", "alice", "--md5", "--verbose", "--timeout",
                      "600"},
                     {{"TOLVANE_PASSWORD", "Wonder1and"}});
  const auto status = alice.WaitExit(kExitTimeout);
  server.Stop();
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_THAT(alice.Stderr(), HasSubstr("diagnostic\t0\tframe\t")) << alice.Stderr();
  EXPECT_THAT(alice.AllOutput() + alice.Stderr(), Not(HasSubstr("Wonder1and")));
}

// /waitfor takes occurrences printed before it, each once; a bad command or
// a failing engine call is reported and the script goes on; a /waitfor that times out ends the
// program with status 3.
TEST(ChatProgram, WaitForTakesEachOccurrenceOnceAndTimesOut) {
  testserver::ServerThread server(TwoAccounts());
  DemoUser bob("bob", "Bu1lder", /*print=*/false);
  ASSERT_NO_FATAL_FAILURE(SignOn(bob, server));
  ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice"), {{"TOLVANE_PASSWORD", "Wonder1and"}});
  ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", kLineTimeout)) << alice.Stderr();
  ASSERT_TRUE(app::WaitUntilOnline(server, "alice", 10s));
  bob.Call([](Tolvane& t) {
    t.SendICBMMessage("alice", "one");
    t.SendICBMMessage("alice", "two");
  });
  ASSERT_TRUE(alice.ReadUntil("IncomingIM\tbob\tone", kLineTimeout)) << alice.Stderr();
  ASSERT_TRUE(alice.ReadUntil("IncomingIM\tbob\ttwo", kLineTimeout)) << alice.Stderr();

  alice.Write("/frobnicate\n/msg\n/idle 40000000\n/waitfor IncomingIM 7\n/waitfor IncomingIM 8\n/waitfor IncomingIM 0.5\n/msg bob late\n");
  const auto status = alice.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
  EXPECT_EQ(*status, 3) << alice.Stderr();
  EXPECT_THAT(alice.Stderr(), HasSubstr("unknown command /frobnicate"));
  EXPECT_THAT(alice.Stderr(), HasSubstr("usage: /msg NAME TEXT"));
  // An engine call that fails is reported with its command, and the script goes on.
  EXPECT_THAT(alice.Stderr(), HasSubstr("tolvane: /idle: "));
  EXPECT_THAT(alice.Stderr(), HasSubstr("/waitfor IncomingIM: no such event within 0.5 s"));
  // The commands after the time-out never ran.
  EXPECT_THROW(bob.Expect({"IncomingIM", "alice", "late"}, 1s), app::StepFailed);
}

// /add stores the missing group and the buddy on the server (the next
// sign-on's list holds them); the room commands follow the joined rooms.
TEST(ChatProgram, BuddyAndRoomCommandsReachTheServer) {
  testserver::ServerThread server(TwoAccounts());
  DemoUser bob("bob", "Bu1lder", /*print=*/false);
  ASSERT_NO_FATAL_FAILURE(SignOn(bob, server));
  {
    ChildProcess alice(TOLVANE_PROGRAM, ChatArgs(server, "alice"), {{"TOLVANE_PASSWORD", "Wonder1and"}});
    alice.Write("/add bob\n/waitfor BuddyUpdate\n/join Tolvane Lounge\n/waitfor ChatJoined\n/rooms\n"
                "/say hi room\n/waitfor IncomingChatMessage\n/leave\n/waitfor ChatLeft\n/rooms\n/say gone\n/quit\n");
    const auto status = alice.WaitExit(kExitTimeout);
    ASSERT_TRUE(status.has_value()) << "still running; stderr: " << alice.Stderr();
    EXPECT_EQ(*status, 0) << alice.Stderr();
    EXPECT_TRUE(HasLine(alice, "BuddyUpdate\tbob\t1")) << alice.AllOutput();
    EXPECT_THAT(alice.Stderr(), HasSubstr("/add: stored the new group Buddies"));

    const auto& lines = alice.Lines();
    const auto joined = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("ChatJoined\tTolvane Lounge\t4\t", 0) == 0; });
    ASSERT_NE(joined, lines.end()) << alice.AllOutput();
    const std::string id = joined->substr(joined->rfind('\t') + 1);
    EXPECT_TRUE(HasLine(alice, "Room\tTolvane Lounge\t4\t" + id)) << alice.AllOutput();
    EXPECT_TRUE(HasLine(alice, "IncomingChatMessage\t" + id + "\talice\thi room")) << alice.AllOutput();
    EXPECT_TRUE(HasLine(alice, "ChatLeft\t" + id + "\talice")) << alice.AllOutput();
    EXPECT_THAT(alice.Stderr(), HasSubstr("/rooms: no room joined"));
    EXPECT_THAT(alice.Stderr(), HasSubstr("/say: no room joined"));
  }
  ChildProcess again(TOLVANE_PROGRAM, ChatArgs(server, "alice"), {{"TOLVANE_PASSWORD", "Wonder1and"}});
  again.Write("/buddies\n/quit\n");
  const auto status = again.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << again.Stderr();
  EXPECT_EQ(*status, 0) << again.Stderr();
  const std::string list = "IncomingBuddyList\tGroup [Buddies]\\x0D\\x0Abob\\x0D\\x0A\t";
  // Once as it arrived, once more for /buddies.
  EXPECT_EQ(std::count(again.Lines().begin(), again.Lines().end(), list), 2) << again.AllOutput();
}

TEST(ServeProgram, ServesGivenAccountsUntilInputEnds) {
  ChildProcess serve(TOLVANE_PROGRAM, {"serve", "--listen", "127.0.0.1:0", "--account", "carol:Ca7rol"});
  ASSERT_TRUE(serve.ReadUntil("Listening\t127.0.0.1:", kLineTimeout)) << serve.Stderr();
  const std::string listening = serve.Lines().back();
  const int port = std::stoi(listening.substr(listening.rfind(':') + 1));
  ASSERT_GT(port, 0);

  DemoUser carol("carol", "Ca7rol", /*print=*/false);
  carol.Call([&](Tolvane& t) { t.Login("carol", "Ca7rol", "127.0.0.1", port); });
  carol.Expect({"LoggedIn", "carol"}, 10s);
  EXPECT_THAT(serve.AllOutput() + serve.Stderr(), Not(HasSubstr("Ca7rol")));

  serve.CloseInput();
  const auto status = serve.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << serve.Stderr();
  EXPECT_EQ(*status, 0) << serve.Stderr();
}

// serve on the IPv6 loopback ("[::1]:0") and chat through it: the sign-on
// follows the server's redirect to its main service.
TEST(ServeProgram, ChatSignsOnThroughAnIpv6Listener) {
  {
    boost::asio::io_context io;
    boost::system::error_code ec;
    boost::asio::ip::tcp::acceptor probe(io);
    probe.open(boost::asio::ip::tcp::v6(), ec);
    if (!ec) probe.bind({boost::asio::ip::make_address("::1"), 0}, ec);
    if (ec) GTEST_SKIP() << "no IPv6 loopback here: " << ec.message();
  }
  ChildProcess serve(TOLVANE_PROGRAM, {"serve", "--listen", "[::1]:0", "--account", "carol:Ca7rol"});
  ASSERT_TRUE(serve.ReadUntil("Listening\t[::1]:", kLineTimeout)) << serve.Stderr();
  const std::string listening = serve.Lines().back();
  const std::string endpoint = listening.substr(listening.find('\t') + 1);

  ChildProcess carol(TOLVANE_PROGRAM, {"chat", "--server", endpoint, "--user", "carol", "--timeout", "10"},
                     {{"TOLVANE_PASSWORD", "Ca7rol"}});
  carol.Write("/quit\n");
  const auto status = carol.WaitExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << carol.Stderr();
  EXPECT_EQ(*status, 0) << carol.Stderr();
  EXPECT_TRUE(HasLine(carol, "LoggedIn\tcarol")) << carol.AllOutput() << carol.Stderr();
  serve.CloseInput();
  EXPECT_TRUE(serve.WaitExit(kExitTimeout).has_value());
}

// serve relays a proposal in the style its command line asks for: with
// --relay-byte-for-byte the address alice names reaches bob as it was; by
// default it becomes the address the server saw (127.0.0.1).
TEST(ServeProgram, RelaysProposalsInTheChosenStyle) {
  struct Case {
    bool byteForByte;
    std::string seen;  // the proposal's TLV 0x0003 as bob's IncomingPacket line shows it
  };
  for (const Case& c : {Case{true, "\\x00\\x03\\x00\\x04\\x0A\\x09\\x08\\x07"},
                        Case{false, "\\x00\\x03\\x00\\x04\\x7F\\x00\\x00\\x01"}}) {
    SCOPED_TRACE(c.byteForByte ? "--relay-byte-for-byte" : "default");
    std::vector<std::string> serveArgs = {"serve", "--listen", "127.0.0.1:0"};
    if (c.byteForByte) serveArgs.push_back("--relay-byte-for-byte");
    ChildProcess serve(TOLVANE_PROGRAM, serveArgs);
    ASSERT_TRUE(serve.ReadUntil("Listening\t127.0.0.1:", kLineTimeout)) << serve.Stderr();
    const std::string listening = serve.Lines().back();
    const std::string endpoint = listening.substr(listening.find('\t') + 1);

    // alice is on before bob starts; bob's message then tells alice that
    // bob is signed on to take the proposal.
    ChildProcess alice(TOLVANE_PROGRAM, {"chat", "--server", endpoint, "--user", "alice"},
                       {{"TOLVANE_PASSWORD", "secret1"}});
    alice.Write("/waitfor LoggedIn 10\n/waitfor IncomingIM 10\n/dim bob 10.9.8.7\n/wait 1\n/quit\n");
    ASSERT_TRUE(alice.ReadUntil("LoggedIn\talice", kLineTimeout)) << alice.Stderr();
    ChildProcess bob(TOLVANE_PROGRAM, {"chat", "--server", endpoint, "--user", "bob", "--packets"},
                     {{"TOLVANE_PASSWORD", "secret2"}});
    bob.Write("/waitfor LoggedIn 10\n/msg alice ready\n/waitfor IncomingDCRequest 10\n/quit\n");
    ASSERT_TRUE(bob.ReadUntil("IncomingDCRequest\talice", kLineTimeout)) << bob.Stderr() << alice.Stderr();
    const std::string output = bob.AllOutput();
    EXPECT_THAT(output, HasSubstr(c.seen));
    if (!c.byteForByte) {
      EXPECT_THAT(output, Not(HasSubstr("\\x0A\\x09\\x08\\x07")));
    }

    for (ChildProcess* p : {&alice, &bob}) {
      const auto status = p->WaitExit(kExitTimeout);
      ASSERT_TRUE(status.has_value()) << p->Stderr();
      EXPECT_EQ(*status, 0) << p->Stderr();
    }
    serve.CloseInput();
    EXPECT_TRUE(serve.WaitExit(kExitTimeout).has_value());
  }
}

TEST(DemoProgram, RunsTheWholeScript) {
  ChildProcess demo(TOLVANE_PROGRAM, {"demo"});
  const auto status = demo.WaitExit(30s);
  ASSERT_TRUE(status.has_value()) << "still running; stderr: " << demo.Stderr();
  EXPECT_EQ(*status, 0) << demo.Stderr();
  EXPECT_TRUE(HasLine(demo, "alice\tLoggedIn\talice")) << demo.AllOutput();
  EXPECT_TRUE(HasLine(demo, "bob\tLoggedIn\tbob")) << demo.AllOutput();
  EXPECT_TRUE(HasLine(demo, "bob\tIncomingIM\talice\tHi Bob, it's Alice. Lunch today?")) << demo.AllOutput();
  EXPECT_TRUE(HasLine(demo, "alice\tLoggedOff\talice")) << demo.AllOutput();
}

}  // namespace
}  // namespace tolvane::testing
