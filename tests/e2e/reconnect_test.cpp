// Reconnection against the loopback server over real TCP: the server is
// stopped and started again on the same port, and the engine signs on
// again, joins its room again and sends what waited; a link that fails with
// a reset underneath is a loss as well; a refused password and a second
// sign-on of the account
// (SessionEnded code 1) stop it.
#include "testserver/server.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/tolvane.hpp>

#include <utility>  // before Boost.Asio, whose awaitable.hpp needs it

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

struct User {
  explicit User(boost::asio::io_context& io, bool reconnect = false)
      : writer([this](const std::string& line) { events.push_back(line); }), engine(io, &writer) {
    engine.Settings().reconnect = reconnect;
  }
  std::size_t Count(const std::string& prefix) const {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
  bool Saw(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }
  std::string Dump() const {
    std::string out;
    for (const std::string& e : events) out += "  " + EscapeBytes(e) + "\n";
    return out;
  }
  std::vector<std::string> events;
  EventLineWriter writer;
  Tolvane engine;
};

// An HTTP CONNECT proxy on the test's own io_context that can end every
// tunnel it carries abortively: the engine's side of each gets a reset, not
// an end of stream.
class ResettingProxy {
 public:
  explicit ResettingProxy(boost::asio::io_context& io)
      : io_(io), acceptor_(io, {boost::asio::ip::address_v4::loopback(), 0}) {
    Accept();
  }
  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }
  std::size_t Tunnels() const { return tunnels_.size(); }

  // Every tunnel ends: a reset towards the engine, a close towards the
  // server.  New tunnels are still accepted.
  void ResetAll() {
    for (const auto& t : tunnels_) {
      boost::system::error_code ignored;
      t->client.set_option(boost::asio::socket_base::linger(true, 0), ignored);
      t->client.close(ignored);
      t->server.close(ignored);
    }
    tunnels_.clear();
  }

 private:
  struct Tunnel {
    explicit Tunnel(boost::asio::io_context& io) : client(io), server(io) {}
    boost::asio::ip::tcp::socket client, server;
    boost::asio::streambuf request;
    std::array<char, 16384> up{}, down{};
  };
  using Ptr = std::shared_ptr<Tunnel>;

  void Accept() {
    auto t = std::make_shared<Tunnel>(io_);
    acceptor_.async_accept(t->client, [this, t](const boost::system::error_code& ec) {
      if (ec) return;
      tunnels_.push_back(t);
      boost::asio::async_read_until(t->client, t->request, "\r\n\r\n",
                                    [this, t](const boost::system::error_code& e, std::size_t) {
                                      if (!e) Connect(t);
                                    });
      Accept();
    });
  }
  // "CONNECT 127.0.0.1:PORT HTTP/1.1": the port is all this proxy needs.
  void Connect(const Ptr& t) {
    std::string head(boost::asio::buffers_begin(t->request.data()), boost::asio::buffers_end(t->request.data()));
    const std::size_t colon = head.find(':'), space = head.find(' ', colon);
    if (head.rfind("CONNECT ", 0) != 0 || colon == std::string::npos || space == std::string::npos) return;
    const auto port = static_cast<std::uint16_t>(std::stoi(head.substr(colon + 1, space - colon - 1)));
    t->server.async_connect({boost::asio::ip::address_v4::loopback(), port}, [this, t](const boost::system::error_code& e) {
      if (e) return;
      auto reply = std::make_shared<std::string>("HTTP/1.1 200 Connection established\r\n\r\n");
      boost::asio::async_write(t->client, boost::asio::buffer(*reply),
                               [this, t, reply](const boost::system::error_code& w, std::size_t) {
                                 if (w) return;
                                 Pump(t, t->client, t->server, t->up);
                                 Pump(t, t->server, t->client, t->down);
                               });
    });
  }
  void Pump(const Ptr& t, boost::asio::ip::tcp::socket& from, boost::asio::ip::tcp::socket& to,
            std::array<char, 16384>& buffer) {
    from.async_read_some(boost::asio::buffer(buffer), [this, t, &from, &to, &buffer](const boost::system::error_code& e,
                                                                                        std::size_t n) {
      if (e) return;
      boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n),
                               [this, t, &from, &to, &buffer](const boost::system::error_code& w, std::size_t) {
                                 if (!w) Pump(t, from, to, buffer);
                               });
    });
  }

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::list<Ptr> tunnels_;
};

class ReconnectEndToEnd : public ::testing::Test {
 protected:
  void Start(std::uint16_t port, std::string alicePassword = "secret1") {
    testserver::ServerOptions o;
    o.authPort = port;
    // Joining three rooms asks for six services; the real class of the
    // service request lets three go at once, then one every 5.3 s.
    o.rateScale = 100;
    o.accounts = {{"alice", std::move(alicePassword), "alice@example.com"}, {"bob", "secret2", "bob@example.com"}};
    server_ = std::make_unique<testserver::ServerThread>(o);
    port_ = server_->AuthPort();
  }
  // Every listener and connection closes; the port is free again.
  void Stop() { server_.reset(); }

  bool RunUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io.restart();
      io.run_for(10ms);
    }
    return true;
  }
  void RunFor(std::chrono::steady_clock::duration d) {
    RunUntil([] { return false; }, d);
  }

  void SignOn(User& u, const std::string& name, const std::string& password) {
    const std::size_t before = u.Count("LoggedIn\t");
    u.engine.Login(name, password, "127.0.0.1", port_);
    ASSERT_TRUE(RunUntil([&] { return u.Count("LoggedIn\t") > before; })) << name << ":\n" << u.Dump();
  }

  boost::asio::io_context io;
  std::unique_ptr<testserver::ServerThread> server_;
  std::uint16_t port_ = 0;
};

TEST_F(ReconnectEndToEnd, TheServerComesBackOnTheSamePortAndTheSessionWithIt) {
  Start(0);
  User alice(io, true), bob(io);
  SignOn(alice, "alice", "secret1");
  SignOn(bob, "bob", "secret2");
  alice.engine.JoinChat("Lounge", 4);
  ASSERT_TRUE(RunUntil([&] { return alice.Count("ChatJoined\tLounge\t4\t") == 1; })) << alice.Dump();
  alice.engine.JoinChat("Den", 4);
  ASSERT_TRUE(RunUntil([&] { return alice.Count("ChatJoined\tDen\t4\t") == 1; })) << alice.Dump();
  alice.engine.JoinChat("Attic", 4);
  ASSERT_TRUE(RunUntil([&] { return alice.Count("ChatJoined\tAttic\t4\t") == 1; })) << alice.Dump();
  alice.engine.LeaveChat(alice.engine.GetChatID("Den"));

  const std::uint16_t port = port_;
  Stop();
  ASSERT_TRUE(RunUntil([&] { return alice.Count("Reconnecting\t1\t") == 1; })) << alice.Dump();
  const auto closed = std::find(alice.events.begin(), alice.events.end(), "ConnectionClosed\t1");
  const auto loggedOff = std::find(alice.events.begin(), alice.events.end(), "LoggedOff\talice");
  const auto reconnecting = std::find_if(alice.events.begin(), alice.events.end(),
                                         [](const std::string& e) { return e.rfind("Reconnecting\t1\t", 0) == 0; });
  EXPECT_TRUE(loggedOff < closed && closed < reconnecting) << alice.Dump();
  alice.engine.SendICBMMessage("bob", "sent while the server was away");
  EXPECT_EQ(alice.engine.QueuedSnacs(1), 1);

  // The first attempt finds nothing listening.
  ASSERT_TRUE(RunUntil([&] { return alice.Count("Reconnecting\t2\t") == 1; })) << alice.Dump();
  EXPECT_TRUE(alice.Saw("LoginError\t1000")) << alice.Dump();
  Start(port);
  ASSERT_EQ(port_, port);
  SignOn(bob, "bob", "secret2");

  ASSERT_TRUE(RunUntil([&] { return alice.Count("Reconnected\t") == 1; })) << alice.Dump();
  EXPECT_EQ(alice.Count("LoggedIn\t"), 2u);
  EXPECT_TRUE(alice.Saw("Reconnected\t2")) << alice.Dump();
  // Both rooms she was still in, one after the other.
  ASSERT_TRUE(RunUntil([&] {
    return alice.Count("ChatJoined\tLounge\t4\t") == 2 && alice.Count("ChatJoined\tAttic\t4\t") == 2;
  })) << alice.Dump();
  ASSERT_TRUE(RunUntil([&] { return bob.Saw("IncomingIM\talice\tsent while the server was away"); })) << bob.Dump();
  alice.engine.SendICBMMessage("bob", "and after it");
  ASSERT_TRUE(RunUntil([&] { return bob.Saw("IncomingIM\talice\tand after it"); })) << bob.Dump();
  EXPECT_EQ(alice.Count("ChatJoined\tDen\t"), 1u) << "the room left is not joined again";
  EXPECT_EQ(alice.engine.QueuedSnacs(1), 0);
}

// The link under the main connection is reset while signed on: the same
// loss, and the new session through the same proxy gets back the room and
// an administration request made during the gap.
TEST_F(ReconnectEndToEnd, ALinkResetUnderneathIsALossToo) {
  Start(0);
  ResettingProxy proxy(io);
  User alice(io, true), bob(io);
  alice.engine.Settings().proxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
  SignOn(alice, "alice", "secret1");
  SignOn(bob, "bob", "secret2");
  alice.engine.JoinChat("Lounge", 4);
  ASSERT_TRUE(RunUntil([&] { return alice.Count("ChatJoined\tLounge\t4\t") == 1; })) << alice.Dump();
  ASSERT_GE(proxy.Tunnels(), 2u) << "the main connection and the room's go through it";

  proxy.ResetAll();
  ASSERT_TRUE(RunUntil([&] { return alice.Count("Reconnecting\t1\t") == 1; })) << alice.Dump();
  const auto reconnecting = std::find_if(alice.events.begin(), alice.events.end(),
                                         [](const std::string& e) { return e.rfind("Reconnecting\t1\t", 0) == 0; });
  EXPECT_NE(reconnecting->find("closed the connection"), std::string::npos) << *reconnecting;
  alice.engine.GetAccountInfo(2);
  alice.engine.SendICBMMessage("bob", "after the reset");

  ASSERT_TRUE(RunUntil([&] { return alice.Saw("Reconnected\t1"); })) << alice.Dump();
  ASSERT_TRUE(RunUntil([&] { return alice.Count("ChatJoined\tLounge\t4\t") == 2; })) << alice.Dump();
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("IncomingAccountInfo\talice@example.com\t2"); })) << alice.Dump();
  ASSERT_TRUE(RunUntil([&] { return bob.Saw("IncomingIM\talice\tafter the reset"); })) << bob.Dump();
  EXPECT_EQ(alice.Count("DataDropped\t"), 0u) << alice.Dump();
}

TEST_F(ReconnectEndToEnd, ARefusedPasswordStopsIt) {
  Start(0);
  User alice(io, true);
  SignOn(alice, "alice", "secret1");
  const std::uint16_t port = port_;
  Stop();
  Start(port, "changed1");  // the account's password changed meanwhile
  ASSERT_TRUE(RunUntil([&] { return alice.Saw("LoginError\t5"); })) << alice.Dump();
  const std::size_t attempts = alice.Count("Reconnecting\t");
  RunFor(2500ms);  // longer than the next attempt would wait
  EXPECT_EQ(alice.Count("Reconnecting\t"), attempts) << alice.Dump();
  EXPECT_FALSE(alice.engine.LoggedIn());
}

TEST_F(ReconnectEndToEnd, SignedOnFromAnotherLocationStopsIt) {
  Start(0);
  User first(io, true), second(io, true);
  SignOn(first, "alice", "secret1");
  SignOn(second, "alice", "secret1");
  ASSERT_TRUE(RunUntil([&] { return first.Saw("ConnectionClosed\t1"); })) << first.Dump();
  ASSERT_GE(first.events.size(), 3u);
  EXPECT_EQ(first.Count("SessionEnded\t1\tsigned on from another location"), 1u) << first.Dump();
  const auto ended = std::find_if(first.events.begin(), first.events.end(),
                                  [](const std::string& e) { return e.rfind("SessionEnded\t", 0) == 0; });
  const auto loggedOff = std::find(first.events.begin(), first.events.end(), "LoggedOff\talice");
  EXPECT_LT(ended, loggedOff);
  RunFor(1500ms);  // longer than the first attempt would wait
  EXPECT_EQ(first.Count("Reconnecting\t"), 0u) << first.Dump();
  EXPECT_TRUE(second.engine.LoggedIn());
}

}  // namespace
}  // namespace tolvane
