// Listening before proposing: picked ports, a port that is taken, none left.
#include "rendezvous/listener.hpp"

#include "net/connections.hpp"
#include "net/upstream.hpp"
#include "support/connections_rig.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::rendezvous {
namespace {

// Draws many ports because a single one says little about the range. The bounds are the smallest
// and largest four-digit numbers without a zero; the digit search also rules out values between
// them, such as 1200.
TEST(PortPicker, FourDigitsWithoutZero) {
  for (int i = 0; i < 500; ++i) {
    const std::uint16_t port = PickPort();
    ASSERT_GE(port, 1111);
    ASSERT_LE(port, 9999);
    EXPECT_EQ(std::to_string(port).find('0'), std::string::npos) << port;
  }
}

TEST(ListenOnPickedPort, ATakenPortMovesOnAndNoneLeftGivesNothing) {
  boost::asio::io_context io;
  testing::RecordingUpstream up;
  up.traffic = {{2, net::Traffic::Peer}, {3, net::Traffic::Peer}};
  net::Connections net(MakeAsioSocketArray(io), up);
  // Port 0 lets the system choose a free port. The acceptor stays open for the whole test, which
  // keeps that port taken.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::tcp::v4(), 0});
  const std::uint16_t busy = taken.local_endpoint().port();

  // The second offer is 0, so the retry does not depend on which ports are free on the machine.
  // The result must then be the port really bound, not the 0 that was offered.
  std::vector<std::uint16_t> offered = {busy, 0};
  std::size_t next = 0;
  const auto bound = ListenOnPickedPort(net, 2, nullptr, [&] { return offered[next++]; });
  ASSERT_TRUE(bound.has_value());
  EXPECT_NE(*bound, busy);
  EXPECT_NE(*bound, 0);
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(net.StateOf(2), SocketState::Listening);

  int tries = 0;
  EXPECT_FALSE(ListenOnPickedPort(net, 3, nullptr, [&] {
                 ++tries;
                 return busy;
               }).has_value());
  EXPECT_EQ(tries, kListenAttempts);
  EXPECT_EQ(net.StateOf(3), SocketState::Closed);  // discarded
}

}  // namespace
}  // namespace tolvane::rendezvous
