// Cutting arriving bytes into whole FLAP frames and handing them on in order.
#include "support/engine_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 10-byte frame whose SNAC header is family, subtype 00 01 (an error
// reply) with error code 00 04: the engine reports "User Not Online".
std::string ErrorFrame(int family, const std::string& code, int sequence = 1) {
  // The trailing error code is what picks the reported text: 00 04 gives "User Not Online", 00 0e
  // "Incorrect Packet format". The family does not change it in these tests.
  return ServerFrame(2, Snac(codec::snac::ErrorOf(static_cast<std::uint16_t>(family)), Hex(code)), sequence);
}

// With packet recording on, each frame of ten bytes or more adds an IncomingPacket line to the
// log, ahead of any Error line it causes.
struct Recorder : EngineHarness {
  Recorder() { RecordPackets(true); }
};

TEST(ReceivePath, HandsOverEveryWholeFrameInArrivalOrder) {
  Recorder h;
  h.Connect(1);
  const std::string a = ErrorFrame(4, "00 04", 1);
  const std::string b = ErrorFrame(4, "00 0e", 2);
  h.Deliver(1, a + b.substr(0, 3));
  auto first = h.TakeEvents();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[1], "RequestError\t1\t4\t0\t4\tUser Not Online");
  EXPECT_EQ(first[2], "Error\tUser Not Online");
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
  h.Deliver(1, b.substr(3));
  auto second = h.TakeEvents();
  ASSERT_EQ(second.size(), 3u) << "the completed frame is dispatched once";
  EXPECT_EQ(second[2], "Error\tIncorrect Packet format");
  EXPECT_EQ(h.net().At(1)->PeekData(), "") << "nothing left behind";
}

TEST(ReceivePath, SplitsByTheLengthFieldWhateverTheSplitOfTheBytes) {
  // The second frame has no payload and raises no error, so four frames give three errors. It also
  // checks that a bare header does not upset the cutting of what follows.
  const std::string stream = ErrorFrame(4, "00 04", 1) + ServerFrame(2, "", 2) + ErrorFrame(2, "00 14", 3) +
                             ErrorFrame(1, "00 17", 4);
  // Sizes 5, 6 and 7 end the first delivery one byte short of the 6-byte header, exactly at its
  // end, and one byte into the payload.
  for (std::size_t chunk : {1u, 2u, 5u, 6u, 7u, 13u, 100u}) {
    Recorder h;
    h.Connect(1);
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) h.Deliver(1, stream.substr(pos, chunk));
    std::vector<std::string> errors;
    // Packet reports are in the log too; only entries that start with the Error prefix are kept.
    for (const std::string& e : h.TakeEvents())
      if (e.rfind("Error\t", 0) == 0) errors.push_back(e);
    EXPECT_THAT(errors, ElementsAre("Error\tUser Not Online", "Error\tNo match", "Error\tServer busy"))
        << "chunks of " << chunk;
  }
}

TEST(ReceivePath, ShortFramesAreConsumedButOnlyTenBytesOrMoreAreReported) {
  Recorder h;
  h.Connect(1);
  // A frame's total is 6 header bytes plus its length field: 6 + 0 here, then 6 + 3 = 9 and 6 + 4
  // = 10 below.
  h.Deliver(1, Hex("2a 05 00 01 00 00"));                        // 6 bytes: keep-alive
  h.Deliver(1, Hex("2a 02 00 02 00 03 00 04 00"));               // 9 bytes
  h.Deliver(1, Hex("2a 02 00 03 00 04 00 00 00 01"));            // 10 bytes
  EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingPacket\t1\t*\\x02\\x00\\x03\\x00\\x04\\x00\\x00\\x00\\x01"));
  // The two unreported frames have left the socket as well, so being silent is not the same as
  // being left buffered.
  EXPECT_EQ(h.net().At(1)->PeekData(), "");
}

TEST(ReceivePath, TheStartMarkerIsNotCheckedAndAnOverlongLengthWaits) {
  Recorder h;
  h.Connect(1);
  std::string garbage = ErrorFrame(4, "00 04");
  garbage[0] = 'X';
  h.Deliver(1, garbage);
  EXPECT_EQ(h.TakeEvents().back(), "Error\tUser Not Online");
  // The length ff ff asks for 65535 payload bytes, 65541 with the header. The well-formed frame
  // delivered next therefore counts as payload of this one and raises nothing.
  h.Deliver(1, Hex("2a 02 00 09 ff ff 00 04 00 01"));
  h.Deliver(1, ErrorFrame(4, "00 04"));
  EXPECT_THAT(h.TakeEvents(), IsEmpty()) << "everything behind the long frame waits for it";
}

// A host handler that fails on the first frame does not stop the second.

TEST(ReceivePath, AFrameWhoseHandlingFailsIsDroppedAndTheNextGoesOn) {
  class Throwing : public TolvaneEvents {
   public:
    int packets = 0;
    std::vector<std::string> errors;
    void IncomingPacket(int&, std::string&) override {
      // The count goes up before the throw, so only the first frame fails. Its Error event would
      // come after this call and is lost with it, which is why "User Not Online" is absent below.
      if (++packets == 1) throw std::runtime_error("host handler failed");
    }
    void Error(const std::string& text) override { errors.push_back(text); }
  } events;
  EngineHarness h;
  h.engine().SetEvents(&events);
  h.Connect(1);
  h.Deliver(1, ErrorFrame(4, "00 04", 1) + ErrorFrame(4, "00 10", 2));
  EXPECT_EQ(events.packets, 2);
  EXPECT_THAT(events.errors, ElementsAre("Recipient blocked"));
  h.engine().SetEvents(nullptr);
}

}  // namespace
}  // namespace tolvane::testing
