// A socket told to buffer little for bulk data reads in pieces of the size
// given and stops reading while the bound waits unread, whatever the peer
// sends; reading goes on as the bytes are taken.
#include "net/asio_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using test::PeerEnd;

class AsioReadBuffering : public test::AsioArrayTest, public ::testing::Test {};

TEST_F(AsioReadBuffering, ReadingPausesAtTheBoundAndResumesAsBytesAreTaken) {
  constexpr std::size_t kRead = 4096, kPause = 16384;
  PeerEnd peer(io, test::kLoopback4);
  Socket& socket = array->Create(2);
  socket.SetReadBuffering(kRead, kPause);
  socket.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(RunUntilEvent(2, test::SocketEvent::kConnect));
  std::string sent(std::size_t{1} << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 13);
  peer.Write(sent);

  // Nothing is taken: the buffer fills to the bound and no further.
  ASSERT_TRUE(Await([&] { return socket.PeekData().size() >= kPause; }));
  for (int i = 0; i < 20; ++i) test::RunReady(io);
  EXPECT_LT(socket.PeekData().size(), kPause + kRead);
  for (const auto& e : recorder.Of(2, test::SocketEvent::kData)) EXPECT_LT(e.a, kPause + kRead) << e;

  // Taking the bytes lets the rest in, in order.
  std::string got;
  ASSERT_TRUE(Await([&] {
    got += socket.GetData();
    return got.size() == sent.size();
  }));
  EXPECT_TRUE(got == sent);
  for (const auto& e : recorder.Of(2, test::SocketEvent::kData)) EXPECT_LT(e.a, kPause + kRead) << e;
}

}  // namespace
}  // namespace tolvane
