// Outgoing connections of the Asio sockets over loopback TCP.
#include "net/asio_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using test::CloseEvent;
using test::ConnectEvent;
using test::DataEvent;
using test::PeerEnd;
using test::SocketEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct LoopbackCase {
  std::string name;
  std::string host;  // given to Connect
  boost::asio::ip::address listen_on;
  std::string local;  // LocalAddress once connected
  friend void PrintTo(const LoopbackCase& c, std::ostream* os) { *os << c.name; }
};

class AsioLoopback : public test::AsioArrayTest, public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(AsioLoopback, ConnectsSendsAndReceivesInPieces) {
  if (GetParam().listen_on.is_v6() && !test::Ipv6LoopbackAvailable()) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  PeerEnd peer(io, GetParam().listen_on);
  Socket& socket = *array->At(0);
  // The engine checks the state and greets from inside the notification.
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind != SocketEvent::kConnect) return;
    EXPECT_EQ(socket.State(), SocketState::Connected);
    socket.SendData("hello ");
  };
  socket.Close();
  socket.Connect(GetParam().host, peer.Port());
  EXPECT_THAT(recorder.events, IsEmpty()) << "nothing is reported before Connect returns";
  EXPECT_NE(socket.State(), SocketState::Connected);
  EXPECT_EQ(socket.RemoteHost(), GetParam().host);
  EXPECT_EQ(socket.LocalAddress(), "") << "not connected yet";

  ASSERT_TRUE(RunUntilEvent(0, SocketEvent::kConnect));
  EXPECT_EQ(socket.State(), SocketState::Connected);
  EXPECT_NE(socket.LocalPort(), 0);
  EXPECT_EQ(socket.LocalAddress(), GetParam().local);

  socket.SendData("world");
  ASSERT_TRUE(Await([&] { return peer.received.size() >= 11; }));
  EXPECT_EQ(peer.received, "hello world");

  // Unread bytes stay buffered and count in the next report's total.
  auto arrivals = [&] { return recorder.Of(0, SocketEvent::kData).size(); };
  peer.Write("abc");
  ASSERT_TRUE(Await([&] { return arrivals() == 1; }));
  peer.Write("defg");
  ASSERT_TRUE(Await([&] { return socket.PeekData().size() == 7; }));
  EXPECT_EQ(socket.PeekData(), "abcdefg");
  EXPECT_EQ(socket.GetData(2), "ab");
  peer.Write("h");
  ASSERT_TRUE(Await([&] { return socket.PeekData().size() == 6; }));
  EXPECT_EQ(socket.GetData(), "cdefgh");
  EXPECT_THAT(recorder.Of(0, SocketEvent::kData),
              ElementsAre(DataEvent(0, 3), DataEvent(0, 7), DataEvent(0, 6)));
  EXPECT_THAT(recorder.Of(0, SocketEvent::kError), IsEmpty());
  socket.Close();
  EXPECT_EQ(socket.LocalAddress(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AsioLoopback,
    ::testing::Values(LoopbackCase{"Ipv4", "127.0.0.1", test::kLoopback4, "127.0.0.1"},
                      LoopbackCase{"Ipv6", "::1", test::kLoopback6, "::1"},
                      LoopbackCase{"Ipv6Bracketed", "[::1]", test::kLoopback6, "::1"},
                      // Resolved by name; the IPv4 address works even when
                      // the name also resolves to ::1 where nothing listens.
                      LoopbackCase{"Localhost", "localhost", test::kLoopback4, "127.0.0.1"}),
    [](const ::testing::TestParamInfo<LoopbackCase>& info) { return info.param.name; });

class AsioConnection : public test::AsioArrayTest, public ::testing::Test {
 protected:
  Socket& ConnectTo(const PeerEnd& peer, int index = 2) {
    Socket& socket = array->At(index) ? *array->At(index) : array->Create(index);
    socket.Connect("127.0.0.1", peer.Port());
    EXPECT_TRUE(RunUntilEvent(index, SocketEvent::kConnect));
    return socket;
  }
  void SendAndCheckProgress(Socket& socket, const PeerEnd& peer, const std::vector<std::string>& calls);
};

std::string Filled(std::size_t size, char c) { return std::string(size, c); }

// Sends every call, waits until all arrived and each call's last report
// came, then checks that the bytes arrive in SendData order and that each
// report belongs to the current call: sent grows, sent + remaining is the
// call's size, and the last report of a call has nothing left.
void AsioConnection::SendAndCheckProgress(Socket& socket, const PeerEnd& peer, const std::vector<std::string>& calls) {
  std::string all;
  for (const auto& call : calls) {
    socket.SendData(call);
    all += call;
  }
  auto finished = [&] {
    std::size_t done = 0;
    for (const auto& e : recorder.Of(2, SocketEvent::kProgress)) done += e.b == 0;
    return done;
  };
  ASSERT_TRUE(Await([&] { return peer.received.size() == all.size() && finished() == calls.size(); }));
  EXPECT_TRUE(peer.received == all) << "bytes arrive in SendData order";
  std::size_t call = 0;
  std::size_t last_sent = 0;
  for (const auto& e : recorder.Of(2, SocketEvent::kProgress)) {
    ASSERT_LT(call, calls.size()) << e;
    ASSERT_EQ(e.a + e.b, calls[call].size()) << "call " << call << ": " << e;
    ASSERT_GT(e.a, last_sent) << e;
    last_sent = e.a;
    if (e.b == 0) {
      ++call;
      last_sent = 0;
    }
  }
  EXPECT_EQ(call, calls.size());
}

TEST_F(AsioConnection, SendsInOrderAndReportsProgressPerCall) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  SendAndCheckProgress(socket, peer,
                       {Filled(300000, 'a'), Filled(10, 'b'), Filled(std::size_t{4} << 20, 'c'), Filled(1, 'd')});
}

TEST_F(AsioConnection, SmallSendsQueuedBehindAWriteGoOutTogetherInOrder) {
  // A large send fills the kernel's buffer; the small ones queued behind it
  // leave in gathered writes, more of them than one write takes, and a
  // write may end inside any of them.
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  std::vector<std::string> calls = {Filled(std::size_t{2} << 20, '*')};
  for (int i = 0; i < 1000; ++i) calls.push_back(Filled(1 + static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26)));
  SendAndCheckProgress(socket, peer, calls);
}

// Small sends are packed into shared blocks, large ones keep their own:
// sizes on both sides of the packing bounds, given by copy and by move, in
// a burst that a write may end inside of anywhere.
TEST_F(AsioConnection, PackedAndOwnedSendsKeepTheirOrderAndProgress) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  const std::size_t sizes[] = {1, 16383, 16384, 16385, 65535, 65536, 65537, 300, 49152, 20000, 7, 1u << 20};
  std::vector<std::string> calls;
  for (int round = 0; round < 6; ++round) {
    for (std::size_t size : sizes) calls.push_back(Filled(size, static_cast<char>('a' + calls.size() % 26)));
  }
  std::string all;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    all += calls[i];
    if (i % 2 == 0) {
      socket.SendData(calls[i]);
    } else {
      std::string moved = calls[i];
      socket.SendData(std::move(moved));
    }
  }
  auto finished = [&] {
    std::size_t done = 0;
    for (const auto& e : recorder.Of(2, SocketEvent::kProgress)) done += e.b == 0;
    return done;
  };
  ASSERT_TRUE(Await([&] { return peer.received.size() == all.size() && finished() == calls.size(); }));
  EXPECT_TRUE(peer.received == all) << "bytes arrive once each, in SendData order";
  std::size_t call = 0;
  for (const auto& e : recorder.Of(2, SocketEvent::kProgress)) {
    ASSERT_LT(call, calls.size()) << e;
    ASSERT_EQ(e.a + e.b, calls[call].size()) << "call " << call << ": " << e;
    if (e.b == 0) ++call;
  }
  EXPECT_EQ(call, calls.size());
}

// A bulk sender fills the storage SendBuffer hands it (a finished send's,
// once there is one) and gives it back to SendData: every piece arrives as
// it was written into the buffer, whatever the buffer held before.
TEST_F(AsioConnection, SendBufferStorageCarriesExactlyWhatWasWrittenIntoIt) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  std::string expected;
  int next = 0;
  constexpr int kPieces = 12;
  auto send = [&] {
    const std::size_t size = (std::size_t{1} << 20) - static_cast<std::size_t>(next) * 40000;
    std::string piece = socket.SendBuffer(size);
    ASSERT_EQ(piece.size(), size);
    for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(next)) & 0xFF);
    expected += piece;
    ++next;
    socket.SendData(std::move(piece));
  };
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind == SocketEvent::kProgress && e.b == 0 && next < kPieces) send();
  };
  send();
  send();
  ASSERT_TRUE(Await([&] { return next == kPieces && peer.received.size() >= expected.size(); }));
  test::RunReady(io);
  EXPECT_EQ(peer.received.size(), expected.size());
  EXPECT_TRUE(peer.received == expected);
}

// A streaming sender sends its next piece from the report that the last one
// has left.  The piece joins the queue behind what the finished write still
// has to report: nothing goes out twice, nothing is lost, order is kept.
TEST_F(AsioConnection, SendsMadeFromProgressReportsKeepTheStreamExact) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  std::string expected;
  int next = 0;
  constexpr int kPieces = 200;
  auto piece = [](int i) { return Filled(1000 + static_cast<std::size_t>(i * 37 % 5000), static_cast<char>('A' + i % 26)); };
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind != SocketEvent::kProgress || e.b != 0 || next >= kPieces) return;
    const std::string p = piece(next++);
    expected += p;
    socket.SendData(p);
  };
  for (int i = 0; i < 3; ++i) {  // three pieces queued at once, then one per finished piece
    const std::string p = piece(next++);
    expected += p;
    socket.SendData(p);
  }
  ASSERT_TRUE(Await([&] { return next == kPieces && peer.received.size() >= expected.size(); }));
  test::RunReady(io);
  EXPECT_EQ(peer.received.size(), expected.size());
  EXPECT_TRUE(peer.received == expected) << "bytes arrive once each, in SendData order";
}

TEST_F(AsioConnection, CloseFromAProgressReportEndsTheReports) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind == SocketEvent::kProgress && e.b == 0) socket.Close();
  };
  for (int i = 0; i < 5; ++i) socket.SendData("frame");
  ASSERT_TRUE(Await([&] { return !recorder.Of(2, SocketEvent::kProgress).empty(); }));
  io.restart();
  io.poll();
  EXPECT_EQ(recorder.Of(2, SocketEvent::kProgress).size(), 1u);
  EXPECT_EQ(socket.State(), SocketState::Closed);
}

TEST_F(AsioConnection, RemoteGracefulCloseKeepsUnreadBytes) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  peer.Write("bye");
  ASSERT_TRUE(Await([&] { return peer.written == 3; }));
  peer.Close(/*abortive=*/false);
  ASSERT_TRUE(RunUntilEvent(2, SocketEvent::kClose));
  EXPECT_THAT(recorder.Of(2), ElementsAre(ConnectEvent(2), DataEvent(2, 3), CloseEvent(2)));
  EXPECT_EQ(socket.State(), SocketState::Closed);
  EXPECT_EQ(socket.GetData(), "bye");
}

TEST_F(AsioConnection, RemoteResetCountsAsClose) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  ASSERT_TRUE(Await([&] { return peer.accepted; }));
  peer.Close(/*abortive=*/true);
  ASSERT_TRUE(RunUntilEvent(2, SocketEvent::kClose));
  EXPECT_THAT(recorder.Of(2), ElementsAre(ConnectEvent(2), CloseEvent(2)));
  EXPECT_EQ(socket.State(), SocketState::Closed);
}

struct FailureCase {
  std::string name;
  std::string host;
  bool closed_port;  // else port 5190, never reached
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class AsioConnectFailure : public test::AsioArrayTest,
                           public ::testing::TestWithParam<FailureCase> {};

TEST_P(AsioConnectFailure, ReportsErrorFromTheRunLoop) {
  if (GetParam().host == "::1" && !test::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no IPv6";
  Socket& socket = array->Create(3);
  socket.Connect(GetParam().host, GetParam().closed_port ? test::UnusedPort() : 5190);
  EXPECT_THAT(recorder.events, IsEmpty()) << "nothing is reported before Connect returns";
  ASSERT_TRUE(RunUntilEvent(3, SocketEvent::kError));
  const auto errors = recorder.Of(3, SocketEvent::kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].a, 0u);
  EXPECT_FALSE(errors[0].text.empty());
  EXPECT_FALSE(recorder.Has(3, SocketEvent::kConnect));
  EXPECT_EQ(socket.State(), SocketState::Error);

  // Close leaves the error state.
  socket.Close();
  EXPECT_EQ(socket.State(), SocketState::Closed);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsioConnectFailure,
                         ::testing::Values(FailureCase{"ClosedPortIpv4", "127.0.0.1", true},
                                           FailureCase{"ClosedPortIpv6", "::1", true},
                                           FailureCase{"EmptyHost", "", false}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return info.param.name;
                         });

TEST_F(AsioConnection, IconSocketReportsUnderItsOwnIndex) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& icon = array->IconSocket();
  icon.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(RunUntilEvent(kIconSocketIndex, SocketEvent::kConnect));
  icon.SendData("GET /");
  peer.Write("HTTP/1.1");
  ASSERT_TRUE(Await([&] {
    return peer.received.size() == 5 && recorder.Has(kIconSocketIndex, SocketEvent::kData);
  }));
  EXPECT_EQ(peer.received, "GET /");
  EXPECT_EQ(icon.GetData(), "HTTP/1.1");
  EXPECT_THAT(recorder.Of(kIconSocketIndex, SocketEvent::kData),
              ElementsAre(DataEvent(kIconSocketIndex, 8)));
  for (const auto& e : recorder.events) EXPECT_EQ(e.index, kIconSocketIndex) << e;
}

TEST_F(AsioConnection, BytesSentJustBeforeCloseStillLeave) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  socket.SendData(std::string("*\x04\x00\x01\x00\x00", 6));  // a goodbye frame
  socket.Close();
  ASSERT_TRUE(Await([&] { return peer.end_of_stream; }));
  EXPECT_EQ(peer.received, std::string("*\x04\x00\x01\x00\x00", 6));
}

TEST_F(AsioConnection, CloseDropsQueuedBytesAndSilencesTheSocket) {
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = ConnectTo(peer);
  peer.Write("unread");
  ASSERT_TRUE(RunUntilEvent(2, SocketEvent::kData));
  const std::size_t events_before = recorder.events.size();

  const std::string big = Filled(std::size_t{64} << 20, 'z');
  socket.SendData(big);
  socket.Close();
  EXPECT_EQ(socket.State(), SocketState::Closed);
  EXPECT_EQ(socket.PeekData(), "") << "buffered bytes are discarded";
  ASSERT_TRUE(Await([&] { return peer.end_of_stream; }));
  test::RunReady(io);
  EXPECT_LT(peer.received.size(), big.size()) << "the queued rest is never sent";
  EXPECT_EQ(peer.received, big.substr(0, peer.received.size()));
  EXPECT_EQ(recorder.events.size(), events_before) << "no notification after Close";
}

}  // namespace
}  // namespace tolvane
