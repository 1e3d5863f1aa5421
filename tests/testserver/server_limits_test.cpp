// The loopback server against a hostile client: rate classes enforced,
// output queues capped, cookies that expire, connections that never sign
// on, and an accept loop out of descriptors.
#include "steps.hpp"

#include "codec/bytes.hpp"
#include "testserver/listener.hpp"
#include "testserver/rate_meter.hpp"
#include "testserver/registry.hpp"
#include "testserver/world.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testserver::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ServerOptions TwoUsers() {
  ServerOptions options;
  options.accounts = {{"alice", "secret1", "alice@example.com"}, {"bob", "secret2", "bob@example.com"}};
  options.enforceRates = false;  // the limit under test is another one
  return options;
}

// One letter per SNAC: "." handled, "-" dropped, "X" connection closed,
// preceded by the 01,0A code sent first, if any.
std::string Trace(RateMeter& m, Clock::time_point& t, codec::SnacId id, std::chrono::milliseconds gap, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    t += gap;
    const RateMeter::Verdict v = m.Count(id, t);
    if (v.notice) out += std::to_string(*v.notice);
    out += v.disconnect ? "X" : v.deliver ? "." : "-";
    if (v.disconnect) break;
  }
  return out;
}

// Class 3 (messages): window 20, clear 5100, alert 5000, limit 4000,
// disconnect 3000, max 6000 ms.
TEST(RateMeter, WarnsThenLimitsThenDisconnectsAndClearsAfterAPause) {
  {
    RateMeter m;
    Clock::time_point t{};
    EXPECT_EQ(Trace(m, t, codec::snac::kSendMessage, 6000ms, 40), std::string(40, '.')) << "paced: never noticed";
    EXPECT_EQ(Trace(m, t, codec::snac::kSendMessage, 0ms, 40), "...2....3------X");
  }
  {
    RateMeter m;
    Clock::time_point t{};
    EXPECT_EQ(Trace(m, t, codec::snac::kSendMessage, 0ms, 9), "....2....3-");
    EXPECT_EQ(Trace(m, t, codec::snac::kSendMessage, 1000ms, 1), "-");
    EXPECT_EQ(Trace(m, t, codec::snac::kSendMessage, 30000ms, 1), "4.");
    EXPECT_EQ(Trace(m, t, codec::snac::kSendMessage, 6000ms, 3), "...");
  }
  {
    // Each class keeps its own average: a flood of messages does not limit
    // the stored-list changes.
    RateMeter m;
    Clock::time_point t{};
    EXPECT_EQ(Trace(m, t, codec::snac::kSendMessage, 0ms, 9), "....2....3-");
    EXPECT_EQ(Trace(m, t, codec::snac::kStoredListAdd, 0ms, 3), "...");
  }
}

// 500,000 requests that are never read used to be queued without end; now
// the client is warned, limited and disconnected long before.
TEST(ServerLimits, AFloodingClientIsNoticedLimitedAndClosed) {
  ServerOptions options;
  options.accounts = {{"alice", "secret1", "alice@example.com"}};
  ServerThread server(options);
  SignedOn alice = SignOn(server.Address(), server.AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);
  int sent = 0;
  for (; sent < 2000; ++sent)
    if (!alice.bos->SendSnac(codec::snac::kRateRequest, "")) break;
  std::vector<std::uint16_t> notices;
  int answers = 0;
  for (int i = 0; i < 5000; ++i) {
    const auto f = alice.bos->Next(5s);
    if (!f) break;
    if (f->IsSnac(codec::snac::kRateChange)) {
      const std::string body = f->Body();
      ASSERT_GE(body.size(), 2u);
      notices.push_back(static_cast<std::uint16_t>(codec::WordToInt(body.substr(0, 2))));
    } else if (f->IsSnac(codec::snac::kRateInfo)) {
      ++answers;
    }
  }
  EXPECT_TRUE(alice.bos->Closed()) << "still open after " << sent << " requests";
  EXPECT_EQ(notices, (std::vector<std::uint16_t>{2, 3})) << "a warning, then limited";
  EXPECT_LT(answers, 200);
}

// A client that reads nothing while another sends it messages: its
// connection is closed once its queue reaches the cap; the server goes on.
TEST(ServerLimits, AConnectionPastItsQueueCapIsClosed) {
  ServerOptions options = TwoUsers();
  options.maxQueuedBytes = 256 << 10;
  ServerThread server(options);
  SignedOn alice = SignOn(server.Address(), server.AuthPort(), "alice", "secret1");
  SignedOn bob = SignOn(server.Address(), server.AuthPort(), "bob", "secret2");
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  const std::string text(7900, 'x');
  // More than the sockets' buffers hold, so that the rest queues.
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(
        bob.bos->SendSnac(codec::snac::kSendMessage, ChannelOneIcbm(std::string(8, '\x01'), "alice", text, false)));
  bool aliceOnline = true;
  for (int i = 0; i < 200 && aliceOnline; ++i) {
    server.Run([&](Server& s) { aliceOnline = s.IsOnline("alice"); });
    if (aliceOnline) std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(aliceOnline) << "the reader that reads nothing was not closed";
  EXPECT_TRUE(alice.bos->WaitClosed(10s));
  bool bobOnline = false;
  server.Run([&](Server& s) { bobOnline = s.IsOnline("bob"); });
  EXPECT_TRUE(bobOnline);
}

// Cookies are good once, and for their lifetime only: those never used are
// forgotten when it has passed.
TEST(ServerLimits, CookiesAreSingleUseAndExpire) {
  Registry registry;
  World world(registry);
  Clock::time_point now{};
  world.SetClock([&] { return now; });
  world.SetCookieLifetime(60s);
  const std::string used = world.IssueCookie("alice", 0);
  EXPECT_TRUE(world.RedeemCookie(used).has_value());
  EXPECT_FALSE(world.RedeemCookie(used).has_value()) << "redeemed twice";

  const std::string late = world.IssueCookie("alice", 0);
  for (int i = 0; i < 10000; ++i) world.IssueCookie("alice", 7);
  EXPECT_EQ(world.PendingCookies(), 10001u);
  now += 59s;
  const std::string fresh = world.IssueCookie("alice", 0);
  EXPECT_EQ(world.PendingCookies(), 10002u);
  now += 2s;
  EXPECT_FALSE(world.RedeemCookie(late).has_value()) << "redeemed after its lifetime";
  EXPECT_EQ(world.PendingCookies(), 1u) << "the cookies never used were kept";
  EXPECT_TRUE(world.RedeemCookie(fresh).has_value());
}

// A connection that does not sign on within the limit is closed; a signed-on
// one stays.
TEST(ServerLimits, ConnectionsThatDoNotSignOnInTimeAreClosed) {
  ServerOptions options = TwoUsers();
  options.signOnTimeLimit = 200ms;
  ServerThread server(options);
  SignedOn alice = SignOn(server.Address(), server.AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);
  RawClient idle;
  ASSERT_TRUE(idle.Connect(server.Address(), server.AuthPort()));
  EXPECT_TRUE(idle.WaitClosed(10s)) << "an idle connection stayed open";
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(RoundTrip(*alice.bos)) << "the signed-on connection was closed";
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Out of descriptors, the accept loop pauses instead of spinning, and takes
// the waiting connections once descriptors are free again.
TEST(ServerLimits, AcceptPausesWhileOutOfDescriptors) {
  // The sanitizers' runtime misreports (an "invalid vptr" in Asio's timer
  // queue) while the process has no descriptor left; the plain build runs it.
  if (kSanitized) GTEST_SKIP() << "not run under the sanitizers";
  boost::asio::io_context io;
  std::vector<std::shared_ptr<Connection>> accepted;
  struct Quiet : Connection::Handler {
    void OnFrame(Connection&, const codec::FlapView&) override {}
  };
  Listener listener(io, "127.0.0.1", 0, [] { return std::make_unique<Quiet>(); },
                    [&](std::shared_ptr<Connection> c) { accepted.push_back(std::move(c)); });
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> clients;
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_unique<boost::asio::ip::tcp::socket>(io);
    s->connect({boost::asio::ip::make_address("127.0.0.1"), listener.Port()});
    clients.push_back(std::move(s));
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor is the count in use (near enough): no new one
  // can be opened below the limit.
  const int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  io.run_for(500ms);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(accepted.empty());
  EXPECT_GE(listener.DescriptorShortages(), 1u);
  EXPECT_LE(listener.DescriptorShortages(), 10u) << "the accept loop spun";
  for (int i = 0; i < 40 && accepted.size() < clients.size(); ++i) io.run_for(50ms);
  EXPECT_EQ(accepted.size(), clients.size());
  for (auto& c : accepted) c->Abort();
  listener.Close();
  io.run_for(10ms);
}

}  // namespace
}  // namespace tolvane::testserver::testing
