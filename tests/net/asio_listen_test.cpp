// Listening and accepting with the Asio sockets over loopback TCP.
#include "net/asio_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tolvane {
namespace {

using test::DataEvent;
using test::PeerEnd;
using test::SocketEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class AsioListen : public test::AsioArrayTest, public ::testing::TestWithParam<std::string> {};

// One array listens, the other connects, as two clients of a direct IM.
TEST_P(AsioListen, AcceptsAConnectionFromASecondArray) {
  const std::string client_host = GetParam();
  if (client_host == "::1" && !test::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no IPv6";

  test::SocketRecorder server_events;
  auto server = MakeAsioSocketArray(io);
  server->SetListener(&server_events);
  Socket& listening = server->Create(2);
  listening.Close();
  listening.SetLocalPort(0);
  listening.Listen();
  EXPECT_EQ(listening.State(), SocketState::Listening);
  EXPECT_EQ(listening.LocalAddress(), "") << "a listening socket has no connection address";
  const std::uint16_t port = listening.LocalPort();
  ASSERT_NE(port, 0);

  // What the engine does with a request: close the socket, accept on it.
  server_events.on_event = [&](const SocketEvent& e) {
    if (e.kind != SocketEvent::kRequest) return;
    listening.Close();
    listening.Accept(e.a);
    EXPECT_EQ(listening.State(), SocketState::Connected);
  };

  Socket& client = *array->At(0);
  client.Connect(client_host, port);
  ASSERT_TRUE(Await([&] {
    return recorder.Has(0, SocketEvent::kConnect) && server_events.Has(2, SocketEvent::kRequest);
  }));
  EXPECT_THAT(server_events.Of(2, SocketEvent::kRequest), SizeIs(1));
  EXPECT_FALSE(server_events.Has(2, SocketEvent::kConnect)) << "accepting is not connecting";
  // Both ends name the loopback address the client used; an IPv4 client
  // reaches the dual-stack listener as an IPv4-mapped address, told as IPv4.
  EXPECT_EQ(client.LocalAddress(), client_host);
  EXPECT_EQ(listening.LocalAddress(), client_host);

  client.SendData("ping");
  listening.SendData("pong!");
  ASSERT_TRUE(Await([&] {
    return server_events.Has(2, SocketEvent::kData) && recorder.Has(0, SocketEvent::kData);
  }));
  EXPECT_EQ(listening.GetData(), "ping");
  EXPECT_EQ(client.GetData(), "pong!");
  EXPECT_THAT(server_events.Of(2, SocketEvent::kData), ElementsAre(DataEvent(2, 4)));
  EXPECT_THAT(recorder.Of(0, SocketEvent::kData), ElementsAre(DataEvent(0, 5)));
}

INSTANTIATE_TEST_SUITE_P(ClientAddress, AsioListen, ::testing::Values("127.0.0.1", "::1"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "::1" ? std::string("Ipv6") : std::string("Ipv4");
                         });

class AsioListenSocket : public test::AsioArrayTest, public ::testing::Test {};

TEST_F(AsioListenSocket, RequestsWaitUntilAcceptedOnAnySocket) {
  Socket& listening = array->Create(2);
  listening.Listen();
  const boost::asio::ip::tcp::endpoint target(test::kLoopback4, listening.LocalPort());
  PeerEnd first(io, target);
  ASSERT_TRUE(Await([&] { return recorder.Of(2, SocketEvent::kRequest).size() == 1; }));
  PeerEnd second(io, target);
  ASSERT_TRUE(Await([&] { return recorder.Of(2, SocketEvent::kRequest).size() == 2; }));
  const auto requests = recorder.Of(2, SocketEvent::kRequest);
  EXPECT_NE(requests[0].a, requests[1].a);

  // Closing the listener neither drops the waiting connections nor
  // prevents accepting them elsewhere, in any order.
  listening.Close();
  Socket& b = array->Create(4);
  b.Accept(requests[1].a);
  Socket& a = array->Create(3);
  a.Accept(requests[0].a);
  first.Write("one");
  second.Write("second");
  ASSERT_TRUE(Await([&] {
    return recorder.Has(3, SocketEvent::kData) && recorder.Has(4, SocketEvent::kData);
  }));
  EXPECT_EQ(a.GetData(), "one");
  EXPECT_EQ(b.GetData(), "second");

  // A request is accepted once; a second Accept reports an error later.
  Socket& c = array->Create(5);
  const std::size_t before = recorder.events.size();
  c.Accept(requests[0].a);
  EXPECT_EQ(recorder.events.size(), before) << "nothing is reported before Accept returns";
  EXPECT_EQ(c.State(), SocketState::Error);
  ASSERT_TRUE(RunUntilEvent(5, SocketEvent::kError));
}

TEST_F(AsioListenSocket, ListensOnTheGivenPortAndReportsATakenOne) {
  const std::uint16_t port = test::UnusedPort();
  Socket& first = array->Create(2);
  first.SetLocalPort(port);
  first.Listen();
  ASSERT_EQ(first.State(), SocketState::Listening);
  EXPECT_EQ(first.LocalPort(), port);

  Socket& second = array->Create(3);
  second.SetLocalPort(port);
  second.Listen();
  EXPECT_THAT(recorder.events, IsEmpty()) << "nothing is reported before Listen returns";
  EXPECT_EQ(second.State(), SocketState::Error);
  ASSERT_TRUE(RunUntilEvent(3, SocketEvent::kError));
  EXPECT_EQ(first.State(), SocketState::Listening);

  // Once the first lets go, the port can be listened on again.
  first.Close();
  second.Listen();
  EXPECT_EQ(second.State(), SocketState::Listening);
  EXPECT_EQ(second.LocalPort(), port);
}

TEST_F(AsioListenSocket, ClosedListenerTakesNoMoreConnections) {
  Socket& listening = array->Create(2);
  listening.Listen();
  const std::uint16_t port = listening.LocalPort();
  listening.Close();
  Socket& client = array->Create(3);
  client.Connect("127.0.0.1", port);
  ASSERT_TRUE(RunUntilEvent(3, SocketEvent::kError));
  EXPECT_FALSE(recorder.Has(2, SocketEvent::kRequest));
}

}  // namespace
}  // namespace tolvane
