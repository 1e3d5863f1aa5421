// Closing, removing and destroying Asio sockets while their operations are
// under way, including from inside notifications.
#include "net/asio_fixture.hpp"
#include "net/asio_socket.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace tolvane {
namespace {

using test::CloseEvent;
using test::ConnectEvent;
using test::DataEvent;
using test::PeerEnd;
using test::SocketEvent;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class AsioLifetime : public test::AsioArrayTest, public ::testing::Test {};

std::string Pattern(std::size_t size) {
  std::string out(size, '\0');
  // On its own i * 7 repeats every 256 bytes. The i / 251 term shifts each repeat by 1 or 2, so a
  // lost or doubled block shows: byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

TEST_F(AsioLifetime, CloseInsideConnectSilencesTheSocket) {
  PeerEnd peer(io, test::kLoopback4);
  peer.Write("greeting");  // sent as soon as the connection is taken
  Socket& socket = array->Create(2);
  // The listener closes the socket while its connect is still being reported, with the peer's
  // greeting already on its way.
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind == SocketEvent::kConnect) socket.Close();
  };
  socket.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(Await([&] { return peer.end_of_stream; }));
  // The peer has seen the end, but handlers of the closed socket may still be queued. Running them
  // gives a stray data or close event its chance to be recorded.
  test::RunReady(io);
  EXPECT_THAT(recorder.events, ElementsAre(ConnectEvent(2)));
  EXPECT_EQ(socket.State(), SocketState::Closed);
  EXPECT_EQ(socket.PeekData(), "");
}

TEST_F(AsioLifetime, SocketRecreatedInsideANotificationGetsNothingOfTheOld) {
  PeerEnd old_peer(io, test::kLoopback4);
  old_peer.Write(std::string(std::size_t{1} << 20, 'o'));  // keeps reads coming
  PeerEnd new_peer(io, test::kLoopback4);
  new_peer.Write("fresh!");

  bool replaced = false;
  recorder.on_event = [&](const SocketEvent& e) {
    // The new socket's "fresh!" is a data event too; without the flag it would set off a second
    // replacement.
    if (replaced || e.kind != SocketEvent::kData) return;
    replaced = true;
    array->At(2)->Close();
    // The index has to be freed before Create can use it again. From here on, events of both
    // sockets carry index 2 and can be told apart only by order and content.
    array->Remove(2);
    array->Create(2).Connect("127.0.0.1", new_peer.Port());
  };
  array->Create(2).Connect("127.0.0.1", old_peer.Port());
  ASSERT_TRUE(Await([&] {
    // Two data events are one from each socket: the old one reports once before it is replaced,
    // the new one once for its six bytes.
    return old_peer.end_of_stream && recorder.Of(2, SocketEvent::kData).size() == 2;
  }));
  test::RunReady(io);

  const auto events = recorder.Of(2);
  ASSERT_THAT(events, SizeIs(4)) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0], ConnectEvent(2));
  // Only the kind is checked, since how much of the megabyte the first read brings in is not
  // fixed.
  EXPECT_EQ(events[1].kind, SocketEvent::kData);
  EXPECT_EQ(events[2], ConnectEvent(2));
  EXPECT_EQ(events[3], DataEvent(2, 6));
  EXPECT_EQ(array->At(2)->PeekData(), "fresh!");
}

TEST_F(AsioLifetime, RemoveInsideRemoteClose) {
  PeerEnd peer(io, test::kLoopback4);
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind != SocketEvent::kClose) return;
    array->At(e.index)->Close();
    array->Remove(e.index);
  };
  array->Create(7).Connect("127.0.0.1", peer.Port());
  // The two ends finish connecting in separate handlers. Closing the peer before its accept has
  // completed would close a socket that has no connection yet.
  ASSERT_TRUE(Await([&] { return recorder.Has(7, SocketEvent::kConnect) && peer.accepted; }));
  peer.Close(/*abortive=*/false);
  ASSERT_TRUE(RunUntilEvent(7, SocketEvent::kClose));
  test::RunReady(io);
  EXPECT_EQ(array->At(7), nullptr);
  // Removing index 7 leaves 1 as the highest, one of the slots this test did not create.
  EXPECT_EQ(array->HighestIndex(), 1);
  EXPECT_THAT(recorder.events, ElementsAre(ConnectEvent(7), CloseEvent(7)));
}

TEST_F(AsioLifetime, DestroyingTheArrayWithOperationsPending) {
  // A peer that takes connections into its backlog but never reads.
  boost::asio::ip::tcp::acceptor silent(io, {test::kLoopback4, 0});
  const std::uint16_t silent_port = silent.local_endpoint().port();
  PeerEnd talker(io, test::kLoopback4);
  talker.Write("unread");

  Socket& sending = *array->At(0);
  sending.Connect("127.0.0.1", silent_port);
  Socket& icon = array->IconSocket();
  icon.Connect("127.0.0.1", talker.Port());
  // These two connections must be established before the teardown, so that it meets a running send
  // and a running read and not just connects.
  ASSERT_TRUE(Await([&] {
    return recorder.Has(0, SocketEvent::kConnect) &&
           recorder.Has(kIconSocketIndex, SocketEvent::kData);
  }));
  sending.SendData(std::string(std::size_t{32} << 20, 's'));  // far more than the kernel takes
  array->At(1)->Connect("localhost", silent_port);             // resolving
  array->Create(2).Listen();                                   // accepting
  array->Create(3).Connect("127.0.0.1", silent_port);          // connecting

  // Ends a send, a read, a name lookup, an accept and a connect at once. No handler has run since
  // the last four calls were made, so their completions come after the array is gone.
  array.reset();
  // Drops what was recorded before the reset, so the final check sees just what arrives
  // afterwards.
  recorder.events.clear();
  io.restart();
  io.run_for(5s);
  // run_for returns either at its time limit or when no work is left, and stopped() holds just in
  // the second case. One operation left pending would keep io busy for the full 5 s and fail here.
  EXPECT_TRUE(io.stopped()) << "every operation ended with the array";
  EXPECT_THAT(recorder.events, IsEmpty());
  EXPECT_TRUE(talker.end_of_stream);
}

TEST_F(AsioLifetime, DestroyingTheArrayInsideANotification) {
  PeerEnd peer(io, test::kLoopback4);
  peer.Write("first");
  recorder.on_event = [&](const SocketEvent& e) {
    // Destroys the socket whose notification is still on the call stack, so the code that raised
    // it returns into an object that no longer exists unless it guards against that.
    if (e.kind == SocketEvent::kData) array.reset();
  };
  array->Create(2).Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(Await([&] { return array == nullptr; }));
  // Sent towards a connection whose socket is gone; none of it may be reported.
  peer.Write(std::string(100000, 'x'));
  ASSERT_TRUE(Await([&] { return peer.end_of_stream; }));
  test::RunReady(io);
  EXPECT_THAT(recorder.events, ElementsAre(ConnectEvent(2), DataEvent(2, 5)));
}

// The engine yields to the event loop inside a data notification; once it
// has read, further notifications of the same socket run nested inside.
TEST_F(AsioLifetime, NotificationsNestInsideAListenerThatYields) {
  PeerEnd peer(io, test::kLoopback4);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string frame = "frame-" + std::to_string(i) + ";";
    peer.Write(frame);
    expected += frame;
  }
  Socket& socket = array->Create(2);
  std::string got;
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind != SocketEvent::kData) return;
    EXPECT_GT(e.a, 0u) << "a report always counts the bytes that caused it";
    // The bytes are taken before the poll, so a nested call appends its own behind them and got
    // stays in order.
    got += socket.GetData();
    io.poll();  // the yield, after which more may have been read
  };
  socket.Connect("127.0.0.1", peer.Port());
  // The 200 frames make 10 * 8 + 90 * 9 + 100 * 10 = 1890 bytes, all of which have to pass through
  // the listener.
  ASSERT_TRUE(Await([&] { return got.size() >= expected.size(); }));
  EXPECT_EQ(got, expected);
  EXPECT_THAT(recorder.Of(2, SocketEvent::kError), IsEmpty());
}

TEST_F(AsioLifetime, ReadingPausesWhileTheBufferIsFullAndResumesAfterGetData) {
  constexpr std::size_t kCap = net::AsioSocket::kReadPauseBytes;
  // 4 MiB more than the cap, so the peer still has bytes to send when reading pauses.
  const std::string data = Pattern(kCap + (std::size_t{4} << 20));
  PeerEnd peer(io, test::kLoopback4);
  peer.Write(data);
  Socket& socket = array->Create(2);
  socket.Connect("127.0.0.1", peer.Port());
  std::size_t buffered = 0;  // the last reported total
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind == SocketEvent::kData) buffered = e.a;
  };
  ASSERT_TRUE(Await([&] { return buffered >= kCap; }));

  // Give a socket that ignores the cap every chance to overrun it.
  io.restart();
  io.run_for(200ms);
  const std::size_t one_read = std::size_t{64} << 10;
  // If a read starts at kCap - 1 bytes and adds a full 64 KiB, the buffer ends at kCap + 65535,
  // just below this bound. A further read on top would break it.
  EXPECT_LT(buffered, kCap + one_read);
  // No byte is buffered without having been reported.
  EXPECT_EQ(socket.PeekData().size(), buffered);

  std::string got;
  // Replaced before the bytes are taken, because taking them lets reading go on and later reports
  // must find the collecting listener.
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind == SocketEvent::kData) got += socket.GetData();
  };
  // The listener runs on new data only, and none comes while the buffer is full. This first read
  // outside it gets things moving again.
  got += socket.GetData();
  ASSERT_TRUE(Await([&] { return got.size() >= data.size(); }));
  EXPECT_TRUE(got == data) << "every byte arrives once, in order";
  EXPECT_THAT(recorder.Of(2, SocketEvent::kError), IsEmpty());
}

}  // namespace
}  // namespace tolvane
