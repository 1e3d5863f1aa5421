// The receive buffer against a plain string model: appends by copy, by
// hand-over and by reads into its room, reads from the front, storage handed
// out whole and given back, buffers read to their end and refilled.
#include "net/receive_buffer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace tolvane::net {
namespace {

TEST(ReceiveBuffer, BehavesAsTheStringOfUnreadBytesWhateverTheOperations) {
  std::mt19937 rng(11);
  ReceiveBuffer buffer;
  std::string model;
  char fill = 'a';
  for (int step = 0; step < 20000; ++step) {
    const auto size = static_cast<std::size_t>(rng() % 9000);
    switch (rng() % 8) {
      case 7: {  // everything, as the storage itself when it can be handed over
        std::size_t count = 0;
        std::string storage = buffer.TakeStorage(count, /*keepStorage=*/rng() % 2 == 0);
        ASSERT_EQ(count, model.size());
        ASSERT_EQ(std::string_view(storage).substr(0, count), model);
        model.clear();
        buffer.Recycle(std::move(storage), rng() % 16384);
        break;
      }
      case 6: {  // a read of at most size bytes into the room
        char* room = buffer.Room(size);
        const std::size_t got = size == 0 ? 0 : rng() % (size + 1);
        for (std::size_t i = 0; i < got; ++i) room[i] = static_cast<char>(fill + i % 3);
        for (std::size_t i = 0; i < got; ++i) model += static_cast<char>(fill + i % 3);
        buffer.Commit(got);
        ++fill;
        break;
      }
      case 0: {  // copy in
        const std::string bytes(size, fill++);
        buffer.Append(std::string_view(bytes));
        model += bytes;
        break;
      }
      case 1: {  // hand over
        std::string bytes(size, fill++);
        model += bytes;
        buffer.Append(std::move(bytes));
        break;
      }
      case 2: {  // drop part or all
        const std::size_t n = rng() % 2 == 0 ? model.size() : size;
        buffer.Drop(n);
        model.erase(0, std::min(n, model.size()));
        break;
      }
      case 3: {
        const std::string taken = buffer.Take(size, /*keepStorage=*/rng() % 2 == 0);
        ASSERT_EQ(taken, model.substr(0, size));
        model.erase(0, taken.size());
        break;
      }
      case 4: ASSERT_EQ(buffer.Peek(size), model.substr(0, size)); break;
      default: ASSERT_EQ(buffer.View(), model); break;
    }
    if (fill > 'z') fill = 'a';
    ASSERT_EQ(buffer.Size(), model.size()) << "step " << step;
  }
  EXPECT_EQ(buffer.Take(), model);
  EXPECT_EQ(buffer.Size(), 0u);
}

// Handing a read over to an empty buffer gives the caller the buffer's
// former storage back, so the next read needs no new memory.
TEST(ReceiveBuffer, HandOverIntoAnEmptyBufferReturnsItsFormerStorage) {
  ReceiveBuffer buffer;
  buffer.Append(std::string(100000, 'x'));
  buffer.Drop(100000);
  std::string read(70000, 'y');
  buffer.Append(std::move(read));
  EXPECT_GE(read.capacity(), 100000u);
  EXPECT_EQ(buffer.View(), std::string(70000, 'y'));
  buffer.Drop(5);
  buffer.Append(std::string_view("zz"));
  EXPECT_EQ(buffer.View(), std::string(69995, 'y') + "zz");
}

// A read handed out whole and given back is where the next read goes; a
// string larger than the bound, or smaller than the read, is not used.
TEST(ReceiveBuffer, StorageGivenBackTakesTheNextRead) {
  ReceiveBuffer buffer;
  std::memset(buffer.Room(4096), 'a', 4096);
  buffer.Commit(4096);
  std::string piece = buffer.Take();
  ASSERT_EQ(piece, std::string(4096, 'a'));
  const char* storage = piece.data();
  buffer.Recycle(std::move(piece), 4096);
  EXPECT_EQ(buffer.Room(4096), storage) << "the given-back storage takes the read";
  buffer.Commit(2);
  EXPECT_EQ(buffer.Take(), std::string(2, 'a')) << "contents are only what was committed";

  struct Case {
    std::size_t given, bound, read;
    bool reused;
  };
  for (const Case c : {Case{8192, 4096, 4096, false}, Case{1024, 4096, 4096, false}, Case{8192, 8192, 4096, true}}) {
    ReceiveBuffer b;
    std::string s(c.given, 'x');
    const char* p = s.data();
    b.Recycle(std::move(s), c.bound);
    EXPECT_EQ(b.Room(c.read) == p, c.reused) << c.given << " given, bound " << c.bound << ", read " << c.read;
  }

}

}  // namespace
}  // namespace tolvane::net
