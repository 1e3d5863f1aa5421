// FLAP output, closing connections and the connect / close / progress
// notifications, on in-memory sockets.
#include "support/instance_rig.hpp"
#include "support/engine_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;

// A frame is 2a, the channel, then sequence number and payload length in two bytes each, high byte
// first, then the payload. The second one reads 02 for the channel, 00 02 for its number, 00 02
// for two bytes, and 00 01.
TEST(SendPacket, WritesOneFrameWithTheSlotsNextSequenceNumber) {
  EngineHarness h;
  h.Connect(1);
  h.engine().SendPacket(1, 2, "");
  h.engine().SendPacket(1, 2, Hex("00 01"));
  const auto sends = h.net().TakeSends(1);
  ASSERT_EQ(sends.size(), 2u) << "each frame goes out in one send";
  EXPECT_EQ(sends[0], Hex("2a 02 00 01 00 00"));
  EXPECT_EQ(sends[1], Hex("2a 02 00 02 00 02 00 01"));
}

TEST(SendPacket, NotConnectedRaisesDataDroppedAndKeepsTheSequenceNumber) {
  EngineHarness h;
  h.engine().SendPacket(1, 2, Hex("41 42"));
  // The event carries the index and the payload without a frame header; 41 42 are the letters AB.
  EXPECT_THAT(h.TakeEvents(), ElementsAre("DataDropped\t1\tAB"));
  h.Connect(1);
  h.engine().SendPacket(1, 2, "");
  EXPECT_EQ(h.net().TakeSent(1), Hex("2a 02 00 01 00 00")) << "the dropped frame used no number";
}

TEST(SendPacket, RefusesWhatCannotBeFramed) {
  EngineHarness h;
  h.Connect(1);
  EXPECT_THROW(h.engine().SendPacket(5, 2, ""), std::out_of_range) << "no socket at index 5";
  // The channel has one byte in the header, so 255 is the highest that fits.
  EXPECT_THROW(h.engine().SendPacket(1, 256, ""), std::out_of_range);
  // The length field has two bytes, so a payload ends at 65535; that size is sent below with its 6
  // header bytes.
  EXPECT_THROW(h.engine().SendPacket(1, 2, std::string(65536, 'x')), std::out_of_range);
  // A refused call must not leave part of a frame behind.
  EXPECT_TRUE(h.net().TakeSent(1).empty());
  h.engine().SendPacket(1, 2, std::string(65535, 'x'));
  EXPECT_EQ(h.net().TakeSent(1).size(), 65535u + 6u);
}

// What a host proposes for a direct IM: the address of the main connection
// (index 1), not that of the authorization connection (index 0).
TEST(MainLocalAddress, IsTheMainConnectionsOwnWhileConnected) {
  EngineHarness h;
  h.net().SetLocalAddress(0, "198.51.100.9");
  h.net().SetLocalAddress(1, "192.0.2.7");
  EXPECT_EQ(h.engine().MainLocalAddress(), "") << "not connected";
  h.Connect(0);
  EXPECT_EQ(h.engine().MainLocalAddress(), "") << "only the authorization connection";
  h.Connect(1);
  EXPECT_EQ(h.engine().MainLocalAddress(), "192.0.2.7");

  h.engine().SendDirectIMRequest("bob", h.engine().MainLocalAddress());
  EXPECT_THAT(h.net().TakeSent(1), ::testing::HasSubstr(Hex("00 03 00 04 c0 00 02 07")));

  h.net().RemoteClose(1);
  EXPECT_EQ(h.engine().MainLocalAddress(), "");
}

TEST(KillConnection, SendsTheClosingFrameClosesAndRemovesServiceSlots) {
  EngineHarness h;
  h.Connect(1);
  h.Connect(2);
  h.Connect(3);
  h.engine().KillConnection(3);
  // An empty frame on channel 4 with the slot's first sequence number. It can still be read here
  // because the recorded sends outlive the removed socket.
  EXPECT_EQ(h.net().TakeSent(3), Hex("2a 04 00 01 00 00"));
  EXPECT_EQ(h.net().At(3), nullptr);
  EXPECT_EQ(h.net().HighestIndex(), 2) << "the next connection takes index 3 again";
  EXPECT_TRUE(h.TakeEvents().empty()) << "no event reports a close the engine made";
}

TEST(KillConnection, OnAClosedFixedSlotDropsTheFrameAndKeepsTheSlot) {
  EngineHarness h;
  h.engine().KillConnection(0);
  // What was dropped is the closing frame, whose payload is empty, so nothing follows the last
  // tab.
  EXPECT_THAT(h.TakeEvents(), ElementsAre("DataDropped\t0\t"));
  EXPECT_NE(h.net().At(0), nullptr);
  h.engine().KillConnection(42);  // no socket there: nothing happens
  EXPECT_TRUE(h.TakeEvents().empty());
}

TEST(ConnectionNotifications, RemoteCloseOfTheMainConnectionSignsOff) {
  EngineHarness h;
  h.Connect(1);
  // Sets the state directly, without a sign-on exchange, so that the close has something to end.
  // LoggedOff is raised before ConnectionClosed.
  h.engine().LoggedIn(true);
  h.net().RemoteClose(1);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("LoggedOff\t", "ConnectionClosed\t1"));
  EXPECT_FALSE(h.engine().LoggedIn());
  h.Connect(2);
  h.net().RemoteClose(2);
  // Losing another connection raises no LoggedOff.
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ConnectionClosed\t2"));
  EXPECT_NE(h.net().At(2), nullptr) << "the slot stays until the engine removes it";
}

TEST(ConnectionNotifications, ConnectCompletedIsReportedForServerConnections) {
  EngineHarness h;
  Socket& s = h.net().Create(2);
  // The socket is connected step by step because h.Connect leaves no event behind, as the tests
  // above show.
  s.Connect("127.0.0.1", 5190);
  h.net().CompleteConnect(2);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("ConnectionEstablished\t2"));
}

// The file's progress is that of the transfer connection alone
// (tests/peer/file_transfer_test.cpp): the sends of other connections raise
// nothing, whether or not a file size is recorded.
TEST(ConnectionNotifications, SendProgressOfOtherConnectionsIsNotTheFiles) {
  InstanceRig rig;
  rig.Connect(1);
  rig.Connect(7);
  // The numbers are bytes sent and bytes still to go.
  rig.net().ReportSendProgress(1, 400, 600);
  EXPECT_TRUE(rig.TakeEvents().empty()) << "no file recorded";
  rig.inst().transfer.RecordFileSize(1000);
  rig.net().ReportSendProgress(7, 400, 600);
  // 1000 sent with 0 left matches the recorded size exactly, the report most easily mistaken for a
  // finished file.
  rig.net().ReportSendProgress(7, 1000, 0);
  rig.net().ReportSendProgress(1, 1000, 0);
  EXPECT_TRUE(rig.TakeEvents().empty()) << "not the transfer connection";
}

}  // namespace
}  // namespace tolvane::testing
