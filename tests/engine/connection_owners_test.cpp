// Connection owners: the owner a feature names when it connects, listens or
// accepts is kept with the slot and forgotten with it, and the router hands
// that connection's bytes and notifications to it alone.
#include "core/owners.hpp"
#include "engine/instance.hpp"
#include "support/instance_rig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Shared log of the recorder's callbacks, which capture nothing and so can only reach a variable
// at namespace scope. It outlives each test, so a test clears it before the steps whose calls it
// compares.
std::vector<std::string> calls;

// Each callback logs its name, the slot index and any payload, as in "chunk 3 raw bytes, not
// FLAP". The tests compare OwnerOf with this object's address, so a slot must hand back the very
// pointer it was given.
const core::ConnectionOwner kRecorder{
    .traffic = net::Traffic::Peer,
    .chunk = [](detail::Instance&, int index,
                std::string_view chunk) { calls.push_back("chunk " + std::to_string(index) + " " + std::string(chunk)); },
    .connected = [](detail::Instance&, int index) { calls.push_back("connected " + std::to_string(index)); },
    .connectionRequest = [](detail::Instance&, int index,
                            RequestId) { calls.push_back("request " + std::to_string(index)); },
    .closing =
        [](detail::Instance&, int index) {
          calls.push_back("closing " + std::to_string(index));
          // False lets the close go on, which is why "closed 3" follows "closing 3" in the router
          // test.
          return false;
        },
    .closed = [](detail::Instance&, int index) { calls.push_back("closed " + std::to_string(index)); },
    .error = [](detail::Instance&, int index,
                const std::string& what) { calls.push_back("error " + std::to_string(index) + " " + what); },
};

TEST(ConnectionOwners, KeptWithTheSlotAndForgottenWithIt) {
  InstanceRig rig;
  net::Connections& net = rig.inst().net;
  net.Connect(4, "peer.test", 4443, &kRecorder);
  EXPECT_EQ(net.OwnerOf(4), &kRecorder);
  net.Discard(4);
  EXPECT_EQ(net.OwnerOf(4), nullptr) << "gone with the slot";

  ASSERT_TRUE(net.Listen(5, 0, &kRecorder));
  // Drops whatever slot 4 logged, so the exact match below covers the offer alone.
  calls.clear();
  // The owner is asked before this call returns; the id it returns is what Accept needs to place
  // the connection in slot 6 while slot 5 goes on listening.
  const RequestId request = rig.net().OfferConnection(5);
  EXPECT_THAT(calls, ElementsAre("request 5")) << "the listener's owner is asked";
  net.Accept(6, request, &kRecorder);
  EXPECT_EQ(net.OwnerOf(5), &kRecorder);
  EXPECT_EQ(net.OwnerOf(6), &kRecorder);
  net.Kill(6);
  EXPECT_EQ(net.OwnerOf(6), nullptr);
  // The same slot connected again without an owner is a server connection.
  net.Connect(5, "server.test", 5190);
  // Slot 5 still had the recorder as its listener's owner, so null here shows that Connect
  // replaces an owner even with no Discard or Kill before it.
  EXPECT_EQ(net.OwnerOf(5), nullptr);
  EXPECT_EQ(net.OwnerOf(1), nullptr);
}

TEST(ConnectionOwners, TheRouterCallsTheOwnerAloneAndServerConnectionsAsBefore) {
  InstanceRig rig;
  calls.clear();
  rig.inst().net.Connect(3, "peer.test", 4443, &kRecorder);
  rig.net().CompleteConnect(3);
  // The owner gets these bytes whole and unframed, as a single chunk.
  rig.Deliver(3, "raw bytes, not FLAP");
  rig.net().RemoteClose(3);
  EXPECT_THAT(calls, ElementsAre("connected 3", "chunk 3 raw bytes, not FLAP", "closing 3", "closed 3"));
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("ConnectionClosed\t3"))
      << "no ConnectionEstablished for an owned connection; its close is reported once the owner let it";

  // The slot is reused straight after the remote close, with no Discard between, so an owner left
  // over from the first connection would show up in the log.
  calls.clear();
  rig.inst().net.Connect(3, "server.test", 5190);
  rig.net().CompleteConnect(3);
  EXPECT_THAT(calls, IsEmpty()) << "the slot's new connection has no owner";
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("ConnectionEstablished\t3"));
}

}  // namespace
}  // namespace tolvane::testing
