// Slot management, the same for both socket arrays.
#include <tolvane/memory_sockets.hpp>
#include <tolvane/sockets.hpp>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tolvane {
namespace {

// Both factories share one signature, so the tests need not know which array they run on; the
// memory factory ignores the io_context.
struct ArrayKind {
  std::string name;
  std::function<std::unique_ptr<SocketArray>(boost::asio::io_context&)> make;
  // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
  // instead of raw bytes.
  friend void PrintTo(const ArrayKind& k, std::ostream* os) { *os << k.name; }
};

class SocketArraySlots : public ::testing::TestWithParam<ArrayKind> {
 protected:
  // Must stay declared before array: members are built in order and destroyed in reverse, so the
  // context exists when the factory takes it and outlives the sockets made on it.
  boost::asio::io_context io;
  std::unique_ptr<SocketArray> array = GetParam().make(io);
};

TEST_P(SocketArraySlots, StartsWithSocketsZeroAndOneOnly) {
  ASSERT_NE(array->At(0), nullptr);
  ASSERT_NE(array->At(1), nullptr);
  EXPECT_NE(array->At(0), array->At(1));
  EXPECT_EQ(array->At(2), nullptr);
  // At gives null for the icon index although IconSocket() already returns a usable object, so the
  // two are not interchangeable.
  EXPECT_EQ(array->At(kIconSocketIndex), nullptr);
  EXPECT_EQ(array->At(kHighestSocketIndex + 1), nullptr);
  EXPECT_EQ(array->HighestIndex(), 1);
  EXPECT_EQ(array->At(0)->State(), SocketState::Closed);
  EXPECT_EQ(array->IconSocket().State(), SocketState::Closed);
  EXPECT_NE(&array->IconSocket(), array->At(0));
  EXPECT_NE(&array->IconSocket(), array->At(1));
}

TEST_P(SocketArraySlots, CreateRejectsBadAndTakenIndexes) {
  // std::out_of_range derives from std::logic_error, so the narrower type is named here to tell a
  // bad index from a taken one.
  EXPECT_THROW(array->Create(-1), std::out_of_range);
  EXPECT_THROW(array->Create(kHighestSocketIndex + 1), std::out_of_range);
  EXPECT_THROW(array->Create(0), std::logic_error);
  EXPECT_THROW(array->Create(1), std::logic_error);
  array->Create(5);
  EXPECT_THROW(array->Create(5), std::logic_error);
  // Slots 2 to 4 are still empty: the result is the highest occupied index, not a count of
  // sockets.
  EXPECT_EQ(array->HighestIndex(), 5);
}

TEST_P(SocketArraySlots, HighestIndexFollowsCreateAndRemove) {
  Socket& seven = array->Create(7);
  array->Create(3);
  // The reference from Create still names the socket in the slot after another socket has been
  // created.
  EXPECT_EQ(array->At(7), &seven);
  EXPECT_EQ(array->HighestIndex(), 7);

  array->Remove(7);
  EXPECT_EQ(array->At(7), nullptr);
  // Removing the top socket makes the value fall to the next occupied slot, past the gap: 7 to 3,
  // and later 3 to 1.
  EXPECT_EQ(array->HighestIndex(), 3);

  // Sockets 0 and 1 are permanent: Remove leaves them in place without throwing, which also keeps
  // HighestIndex from falling below 1.
  array->Remove(0);
  array->Remove(1);
  array->Remove(500);  // nothing there
  EXPECT_NE(array->At(0), nullptr);
  EXPECT_NE(array->At(1), nullptr);

  array->Remove(3);
  EXPECT_EQ(array->HighestIndex(), 1);

  // A freed index can be used again, and the socket created there starts out Closed.
  Socket& again = array->Create(3);
  EXPECT_EQ(again.State(), SocketState::Closed);
  // The upper bound is inclusive; only the index after it is rejected.
  array->Create(kHighestSocketIndex);
  EXPECT_EQ(array->HighestIndex(), kHighestSocketIndex);
}

TEST_P(SocketArraySlots, CloseIsHarmlessOnClosedSockets) {
  Socket& socket = array->Create(2);
  socket.Close();
  socket.Close();
  array->IconSocket().Close();
  EXPECT_EQ(socket.State(), SocketState::Closed);
  // Reading a closed socket gives an empty string, whether peeking or taking, and does not throw.
  EXPECT_EQ(socket.PeekData(), "");
  EXPECT_EQ(socket.GetData(), "");
}

TEST_P(SocketArraySlots, SendDataOnUnconnectedSocketThrows) {
  // Sending before a connection is a caller's error and is reported at once by an exception.
  EXPECT_THROW(array->At(0)->SendData("x"), std::logic_error);
  EXPECT_THROW(array->IconSocket().SendData("x"), std::logic_error);
}

// Runs each test above once per array, with the kind's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(
    Both, SocketArraySlots,
    ::testing::Values(
        ArrayKind{"Asio", [](boost::asio::io_context& io) { return MakeAsioSocketArray(io); }},
        ArrayKind{"Memory",
                  [](boost::asio::io_context&) -> std::unique_ptr<SocketArray> {
                    // The memory factory's result has clock functions of its own; the spelled-out
                    // return type converts it to the common base pointer.
                    return MakeMemorySocketArray();
                  }}),
    [](const ::testing::TestParamInfo<ArrayKind>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane
