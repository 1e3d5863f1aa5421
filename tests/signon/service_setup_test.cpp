// Bringing the main and the service connections up, SNAC by SNAC.
#include "chat/handlers.hpp"
#include "messaging/messaging_packets.hpp"
#include "signon/setup_packets.hpp"

#include "codec/digest.hpp"
#include "codec/tlv.hpp"
#include "support/instance_rig.hpp"
#include "signon/signon_flow.hpp"
#include "support/engine_harness.hpp"

#include <gtest/gtest.h>

namespace tolvane::signon {
namespace {

// One server frame through the dispatcher, as the receive path hands it over.
void Dispatch(testing::InstanceRig& rig, int index, std::string frame) {
  detail::DispatchFrame(rig.inst(), index, frame);
}

using codec::MakeTLV;
using testing::EngineHarness;
using testing::Hex;
using testing::Snac;

using Lines = std::vector<std::string>;
using Snacs = std::vector<std::string>;

// What an engine with untouched settings publishes, compared byte for byte in the packet that
// answers the location rights.
const std::string kDefaultProfile = "<center><font face=verdana color=#004080>Tolvane</font></center>";

// Starts each test signed on as "Alice" with the main connection at index 1, before any set-up
// SNAC has arrived. The tests then deliver one server SNAC at a time and check exactly what it
// causes.
class MainSetup : public ::testing::Test {
 protected:
  void SetUp() override { testing::SignOnToMain(h, "Alice"); }
  EngineHarness h;
};

// The answer is a fixed list of the client's own versions; it does not depend on the four families
// named in the body.
TEST_F(MainSetup, ServerReadyGetsTheFamilyVersions) {
  h.DeliverSnac(1, Snac(codec::snac::kServerReady, Hex("00 01 00 02 00 03 00 04")));
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildMainFamilyVersions()});
}

// Either SNAC may trigger the rate request, and whichever comes second must be ignored. Servers
// differ in what they send, so waiting for one of them in particular could stall the set-up.
TEST_F(MainSetup, RateRequestGoesOutOnceOnWhicheverOf0113And0118ComesFirst) {
  using codec::snac::kMessageOfTheDay;
  using codec::snac::kVersionsReply;
  struct Case {
    const char* what;
    std::vector<codec::SnacId> snacs;
  } cases[] = {
      {"versions only (real servers send no message of the day)", {kVersionsReply}},
      {"versions, then message of the day", {kVersionsReply, kMessageOfTheDay}},
      {"message of the day, then versions", {kMessageOfTheDay, kVersionsReply}},
      {"versions twice", {kVersionsReply, kVersionsReply}},
  };
  for (const Case& c : cases) {
    // The request is remembered per connection, so each order needs an engine that has not asked
    // yet.
    EngineHarness e;
    testing::SignOnToMain(e);
    for (const codec::SnacId id : c.snacs) e.DeliverSnac(1, Snac(id));
    EXPECT_EQ(e.TakeSnacs(1), Snacs{BuildRateRequest()}) << c.what;
  }
}

// The memory of having asked for rates must end with the connection. If it outlived the hand-off,
// the second sign-on would stop at the versions reply.
TEST_F(MainSetup, ASecondSignOnOnTheSameSlotAsksForRatesAgain) {
  h.DeliverSnac(1, Snac(codec::snac::kVersionsReply));
  h.TakeSnacs(1);
  // The next hand-off re-creates the main connection.
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  h.net().CompleteConnect(0);
  // The new authorization reply replaces connection 1, which was still the main connection of the
  // first sign-on.
  h.DeliverFrame(0, 4, testing::AuthorizationReply("Alice", "bos.test:5191", "C2"));
  h.net().CompleteConnect(1);
  h.DeliverSnac(1, Snac(codec::snac::kVersionsReply));
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildRateRequest()});
}

TEST_F(MainSetup, RateInformationGetsAcknowledgementRightsAndListRequests) {
  // The body claims one class but ends after its id 1 and window 80 (0x50), too short for a class
  // record. The acknowledgement and requests must go out all the same, so the set-up does not hang
  // on readable rates.
  h.DeliverSnac(1, Snac(codec::snac::kRateInfo, Hex("00 01 00 01 00 00 00 50")));
  EXPECT_EQ(h.TakeSnacs(1), (Snacs{BuildRateAcknowledgement(), BuildOwnInformationRequest(), BuildListRightsRequest(), BuildListRequest(),
                                   BuildRightsRequest(0x0002), BuildRightsRequest(0x0003), BuildMessageParametersRequest(),
                                   BuildRightsRequest(0x0009)}));
  // No LoggedIn yet: that waits for the location rights.
  EXPECT_TRUE(h.TakeEvents().empty());
}

// The location rights are the last answer the set-up waits for. Ghost adds a status packet just
// before client ready, and SecureID changes only the profile packet.
TEST_F(MainSetup, LocationRightsFinishTheSetUpAndRaiseLoggedIn) {
  struct Case {
    bool ghost;
    bool secure;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const Case& c : cases) {
    EngineHarness e;
    testing::SignOnToMain(e, "Alice");
    // Both options are set before the rights arrive, because the packets that depend on them are
    // built at that moment.
    e.engine().Ghost(c.ghost);
    e.engine().SecureID(c.secure);
    e.DeliverSnac(1, Snac(codec::snac::kLocationRights, Hex("00 01 00 02 04 00")));
    Snacs want{BuildMessageParameters(), messaging::BuildProfile(kDefaultProfile, c.secure), BuildOwnNameQuery("Alice")};
    // A 01,1E with request id 0x1E and TLV 0x0006 holding 00 00 01 00. It precedes client ready,
    // so the status is set before the client reports itself ready.
    if (c.ghost) want.push_back(Hex("00 01 00 1E 00 00 00 00 00 1E 00 06 00 04 00 00 01 00"));
    want.push_back(BuildMainClientReady());
    EXPECT_EQ(e.TakeSnacs(1), want) << c.ghost << c.secure;
    EXPECT_EQ(e.TakeEvents(), Lines{"LoggedIn\tAlice"});
    EXPECT_TRUE(e.engine().LoggedIn());  // signed on from LoggedIn on
  }
}

TEST_F(MainSetup, ARepeatedLocationRightsRepeatsTheSetUp) {
  h.DeliverSnac(1, Snac(codec::snac::kLocationRights));
  h.DeliverSnac(1, Snac(codec::snac::kLocationRights));
  // Two rounds of four packets: message parameters, profile, own name query and client ready. No
  // flag guards this step, so each round raises LoggedIn as well.
  EXPECT_EQ(h.TakeSnacs(1).size(), 8u);
  EXPECT_EQ(h.TakeEvents(), (Lines{"LoggedIn\tAlice", "LoggedIn\tAlice"}));
}

TEST_F(MainSetup, TheDefaultProfileComesFromTheSettings) {
  // Set after the sign-on and still used, since the profile is read from the settings when the
  // rights arrive.
  h.engine().Settings().defaultProfile = "hello";
  h.DeliverSnac(1, Snac(codec::snac::kLocationRights));
  const Snacs snacs = h.TakeSnacs(1);
  ASSERT_GE(snacs.size(), 2u);
  // Index 1, because the message parameters go out first.
  EXPECT_EQ(snacs[1], messaging::BuildProfile("hello", false));
}

// Codes 2, 3 and 4 become 1, 2 and 3 in the event, with true for code 2 alone. Other codes raise
// nothing, and a body shorter than the code word is dropped without an error.
TEST_F(MainSetup, RateChange) {
  struct Case {
    std::string body;
    Lines events;
  } cases[] = {
      // message code, then the rate class the notice is about
      {Hex("00 02 00 01"), {"RateLimitChange\t1\ttrue"}},
      {Hex("00 03 00 01 00 00"), {"RateLimitChange\t2\tfalse"}},
      {Hex("00 04 00 05"), {"RateLimitChange\t3\tfalse"}},
      {Hex("00 01 00 02"), {}},  // parameters changed: no event
      {Hex("00 05 00 02"), {}},
      {Hex("01 02 00 03"), {"RateLimitChange\t1\ttrue"}},  // only the low byte counts
      {Hex("00"), {}},                                      // too short: dropped
  };
  for (const auto& c : cases) {
    h.DeliverSnac(1, Snac(codec::snac::kRateChange, c.body));
    // The difference of addresses is the row's index, which names the failing row.
    EXPECT_EQ(h.TakeEvents(), c.events) << &c - cases;
  }
  EXPECT_TRUE(h.TakeSnacs(1).empty());
}

// The level is in tenths of a percent and is divided without rounding: 00 19 is 25 and gives 2, 03
// E8 is 1000 and gives 100. There is no cap, so FF FF gives 6553; bytes after the word are
// ignored, and a single byte raises nothing.
TEST_F(MainSetup, WarningLevelIsReportedInWholePercent) {
  struct Case {
    std::string body;
    Lines events;
  } cases[] = {
      {Hex("00 00"), {"IncomingWarning\t0"}},
      {Hex("03 E8"), {"IncomingWarning\t100"}},
      {Hex("00 19"), {"IncomingWarning\t2"}},
      {Hex("FF FF 00 00"), {"IncomingWarning\t6553"}},
      {Hex("00"), {}},
  };
  for (const auto& c : cases) {
    h.DeliverSnac(1, Snac(codec::snac::kWarningLevel, c.body));
    EXPECT_EQ(h.TakeEvents(), c.events) << &c - cases;
  }
}

// Both SNACs can start an icon upload, so with nothing queued they must pass without a packet or
// an event.
TEST_F(MainSetup, OwnStatusAndListAcknowledgementSendNothingWithoutAPendingIcon) {
  h.DeliverSnac(1, Snac(codec::snac::kExtendedStatus, Hex("00 01 00 05")));
  h.DeliverSnac(1, Snac(codec::snac::kStoredListAck, Hex("00 00")));
  EXPECT_TRUE(h.TakeSnacs(1).empty());
  EXPECT_TRUE(h.TakeEvents().empty());
}

// A pending icon asks for the buddy-art service once, not on every
// acknowledgement (tests/icons has the whole decision).
TEST(IconTrigger, APendingIconAsksForTheBuddyArtServiceOnce) {
  testing::InstanceRig rig;
  rig.Connect(1);
  // The icon is queued together with its MD5 digest, which is what the server's status below
  // refers to.
  rig.inst().icons.QueueUpload("GIF89a", codec::Md5Digest("GIF89a"));
  Dispatch(rig, 1, testing::ServerFrame(2, Snac(codec::snac::kStoredListAck)));
  Dispatch(rig, 1, testing::ServerFrame(2, Snac(codec::snac::kStoredListAck)));
  // The byte 10 is the digest's length, 16. The server names the queued icon's own digest here, so
  // this is a third prompt for the same icon after the two acknowledgements.
  const std::string wanted = Hex("00 01 41 10") + codec::Md5Digest("GIF89a");
  Dispatch(rig, 1, testing::ServerFrame(2, Snac(codec::snac::kExtendedStatus, wanted)));
  EXPECT_EQ(rig.TakeSnacs(1), (Snacs{BuildServiceRequest(0x0010)}));
}

// The port is optional and falls back to 5190. Brackets separate an IPv6 address from its port;
// without them the colons belong to the address, so "fe80::2" is not read as port 2. Rows without
// the family TLV are followed as well.
TEST_F(MainSetup, RedirectOpensTheNextConnectionWithTheAddressItNames) {
  struct Case {
    const char* what;
    std::string body;
    std::string host;
    int port;
  } cases[] = {
      {"host:port", MakeTLV(0x0D, Hex("00 07")) + MakeTLV(5, "127.0.0.1:15196") + MakeTLV(6, "CK"), "127.0.0.1",
       15196},
      {"host alone", MakeTLV(5, "svc.test") + MakeTLV(6, "CK"), "svc.test", 5190},
      {"bracketed IPv6 with port", MakeTLV(5, "[::1]:7000") + MakeTLV(6, "CK"), "::1", 7000},
      {"bare IPv6", MakeTLV(5, "fe80::2") + MakeTLV(6, "CK"), "fe80::2", 5190},
      {"address missing", MakeTLV(6, "CK"), "", 5190},
  };
  for (const Case& c : cases) {
    EngineHarness e;
    testing::SignOnToMain(e);
    e.engine().SendPacket(1, 2, BuildServiceRequest(0x0007));  // only a service asked for is followed
    e.TakeSnacs(1);
    e.DeliverSnac(1, Snac(codec::snac::kServiceRedirect, c.body));
    ASSERT_NE(e.net().At(2), nullptr) << c.what;
    // Still Connecting because the test does not complete the connect; host and port are recorded
    // as soon as it is started.
    EXPECT_EQ(e.net().At(2)->State(), SocketState::Connecting) << c.what;
    EXPECT_EQ(e.net().ConnectedHost(2), c.host) << c.what;
    EXPECT_EQ(e.net().ConnectedPort(2), c.port) << c.what;
    EXPECT_TRUE(e.TakeSnacs(1).empty()) << c.what;
  }
}

TEST_F(MainSetup, ABadPortInARedirectOpensNothing) {
  h.DeliverSnac(1, Snac(codec::snac::kServiceRedirect, MakeTLV(5, "svc.test:x") + MakeTLV(6, "CK")));
  EXPECT_EQ(h.net().At(2), nullptr);
}

// Brings up a service connection at index 2 beside the main one at 1. The request comes first,
// then the redirect on the main connection, then the connect.
class ServiceSetup : public ::testing::Test {
 protected:
  // A redirect opens index 2 and the service greets.
  void Open(const std::string& cookie = "SERVICECOOKIE") {
    testing::SignOnToMain(h);
    AskForService();
    h.DeliverSnac(1, Snac(codec::snac::kServiceRedirect, MakeTLV(5, "svc.test:6000") + MakeTLV(6, cookie)));
    // Open ends with the connect completed. The tests that need the service's greeting deliver it
    // themselves, so they can choose what happens before it.
    h.net().CompleteConnect(2);
    h.TakeEvents();
  }
  // Only a service asked for is followed.
  void AskForService() {
    // Sent as a raw packet on channel 2 of the main connection, then taken from the queue so that
    // tests can check index 1 for silence.
    h.engine().SendPacket(1, 2, BuildServiceRequest(0x0007));
    h.TakeSnacs(1);
  }
  EngineHarness h;
};

// A service comes up in fewer steps than the main connection: client ready follows the rate
// acknowledgement at once, without rights requests or a LoggedIn event.
TEST_F(ServiceSetup, GreetingVersionsRatesAndClientReady) {
  Open();
  h.DeliverFrame(2, 1, Hex("00 00 00 01"));
  const auto greeting = h.TakeFrames(2);
  ASSERT_EQ(greeting.size(), 1u);
  EXPECT_EQ(greeting[0].channel, 1);
  EXPECT_EQ(greeting[0].data, BuildCookieGreeting("SERVICECOOKIE"));

  h.DeliverSnac(2, Snac(codec::snac::kServerReady, Hex("00 01 00 07")));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildServiceFamilyVersions()});
  // Delivered twice on purpose: the single rate request below shows that a service connection asks
  // once, too.
  h.DeliverSnac(2, Snac(codec::snac::kVersionsReply));
  h.DeliverSnac(2, Snac(codec::snac::kVersionsReply));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildRateRequest()});
  // An empty body is enough here. The answer depends on the SNAC's arrival, not on readable
  // classes.
  h.DeliverSnac(2, Snac(codec::snac::kRateInfo));
  EXPECT_EQ(h.TakeSnacs(2), (Snacs{BuildRateAcknowledgement(), BuildServiceClientReady()}));
  EXPECT_TRUE(h.TakeSnacs(1).empty());
  EXPECT_TRUE(h.TakeEvents().empty());
}

// The request recorded for an index decides how its rate information is answered. With a room to
// join, the acknowledgement still comes first, but the usual service client ready must not follow
// it.
TEST(ServiceRates, ChatNavigationGetsNoClientReadyAtRateInformation) {
  testing::InstanceRig rig;
  rig.Connect(1);
  // What JoinChat records for the navigation connection.
  rig.inst().requests.Write(2, core::ServiceRequest{nullptr, true, chat::RoomJoin{"room", 4}});
  rig.Connect(2);
  Dispatch(rig, 2, testing::ServerFrame(2, Snac(codec::snac::kRateInfo)));
  const Snacs sent = rig.TakeSnacs(2);
  // Guards the access to sent[0] below.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], BuildRateAcknowledgement());
  for (const std::string& s : sent) EXPECT_NE(s, BuildServiceClientReady());
}

// The cookie is held once for all service connections, not per index, and is read when a greeting
// arrives. The second redirect therefore changes what the first connection sends.
TEST_F(ServiceSetup, EveryServiceConnectionGreetsWithTheLastRedirectsCookie) {
  Open("FIRST");
  AskForService();
  h.DeliverSnac(1, Snac(codec::snac::kServiceRedirect, MakeTLV(5, "svc.test:6001") + MakeTLV(6, "SECOND")));
  h.net().CompleteConnect(3);
  // Connection 2 was opened by the redirect with "FIRST", but its greeting arrives only now, after
  // "SECOND" has replaced it.
  h.DeliverFrame(2, 1, Hex("00 00 00 01"));
  const auto frames = h.TakeFrames(2);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, BuildCookieGreeting("SECOND"));
}

TEST_F(ServiceSetup, AConnectionReopenedAtAnIndexAsksForRatesAgain) {
  Open();
  h.DeliverSnac(2, Snac(codec::snac::kVersionsReply));
  h.TakeSnacs(2);
  // Frees index 2, so the next redirect opens there again and not at 3. Anything remembered for
  // the old connection would now apply to the new one.
  h.engine().KillConnection(2);
  AskForService();
  h.DeliverSnac(1, Snac(codec::snac::kServiceRedirect, MakeTLV(5, "svc.test:6000") + MakeTLV(6, "AGAIN")));
  h.net().CompleteConnect(2);
  h.TakeSnacs(2);
  h.DeliverSnac(2, Snac(codec::snac::kVersionsReply));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildRateRequest()});
}

// These handlers act only for the main connection. On a service connection the same SNACs must
// send nothing, raise nothing and open nothing, or a service could sign the client on twice or
// redirect it.
TEST_F(ServiceSetup, MainConnectionSnacsDoNothingOnAServiceConnection) {
  Open();
  for (const codec::SnacId id : {codec::snac::kRateChange, codec::snac::kWarningLevel, codec::snac::kMessageOfTheDay,
                                 codec::snac::kExtendedStatus})
    h.DeliverSnac(2, Snac(id, Hex("00 02 00 02")));
  h.DeliverSnac(2, Snac(codec::snac::kLocationRights));
  h.DeliverSnac(2, Snac(codec::snac::kServiceRedirect, MakeTLV(5, "x:1")));
  EXPECT_TRUE(h.TakeSnacs(2).empty());
  EXPECT_TRUE(h.TakeEvents().empty());
  // The redirect arrived on connection 2, so no third connection may be opened.
  EXPECT_EQ(h.net().At(3), nullptr);
}

}  // namespace
}  // namespace tolvane::signon
