// A sign-on whose server cannot be reached, over real sockets: a closed port
// and a name that does not resolve each raise LoginError with the socket's
// connect-failure number, then an Error naming host:port and the cause, and
// nothing else.
#include <tolvane/event_lines.hpp>
#include <tolvane/sockets.hpp>
#include <tolvane/tolvane.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A port on 127.0.0.1 that nothing listens on: bound, then let go.
std::uint16_t ClosedPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t port = a.local_endpoint().port();
  a.close();
  return port;
}

TEST(ConnectionFailureEndToEnd, AClosedPortAndAnUnresolvableNameAreLoginErrors) {
  struct Case {
    std::string host;
    std::uint16_t port;
    int code;
  };
  const Case cases[] = {{"127.0.0.1", ClosedPort(), kSocketErrorRefused},
                        {"no-such-host.invalid", 5190, kSocketErrorHostNotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    boost::asio::io_context io;
    std::vector<std::string> events;
    EventLineWriter writer([&](const std::string& line) { events.push_back(line); });
    Tolvane engine(io, &writer);
    engine.Settings().reconnect = true;  // never signed on: nothing to reconnect
    engine.Login("alice", "secret1", c.host, c.port);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      io.restart();
      io.run_for(10ms);
    }
    io.restart();
    io.run_for(100ms);  // nothing more comes (the loop runs out of work at once when nothing waits)
    const std::string where = c.host + ":" + std::to_string(c.port);
    EXPECT_THAT(events, ElementsAre("LoginError\t" + std::to_string(c.code),
                                    ::testing::AllOf(::testing::StartsWith("Error\t"), HasSubstr(where))));
    EXPECT_FALSE(engine.LoggedIn());
    engine.SetEvents(nullptr);
  }
}

}  // namespace
}  // namespace tolvane
