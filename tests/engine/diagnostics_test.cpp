// What the engine drops instead of handling reaches the host's diagnostics
// hook, once per dropped frame, piece or notification, with the connection
// index and a reason; the next frame is handled as usual.
#include "codec/tlv.hpp"
#include "support/engine_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An error reply the dispatcher reports as "Error\tUser Not Online": proof
// that a frame behind a dropped one was handled.
std::string UserNotOnline(int sequence = 2) { return ServerFrame(2, Snac(codec::snac::kIcbmError, Hex("00 04")), sequence); }

// Harness that collects each diagnostic in the order the engine reports it. The hook captures
// this, so an object must stay where it was constructed.
class Diagnostics : public EngineHarness {
 public:
  Diagnostics() {
    engine().Settings().diagnostics = [this](const Diagnostic& d) { seen.push_back(d); };
  }
  std::vector<Diagnostic> seen;
};

TEST(DiagnosticsTest, AMalformedFrameIsReportedOnceAndTheNextFrameIsHandled) {
  struct Case {
    const char* what;
    int index;
    std::string frame;
  } cases[] = {
      {"user block cut short in 03,0B", 1, ServerFrame(2, Snac(codec::snac::kBuddyArrived, Hex("05 61 6c")))},
      {"profile reply without its user block", 1, ServerFrame(2, Snac(codec::snac::kUserInfo, Hex("00")))},
      {"rate change without its code", 1, ServerFrame(2, Snac(codec::snac::kRateChange))},
      {"redirect whose port is no number", 1,
       ServerFrame(2, Snac(codec::snac::kServiceRedirect, codec::MakeTLV(5, "svc.test:x") + codec::MakeTLV(6, "CK")))},
      {"room occupants cut short", 2, ServerFrame(2, Snac(codec::snac::kUsersJoined, Hex("08 63 68")))},
      {"room message without its cookie", 2, ServerFrame(2, Snac(codec::snac::kIncomingChatMessage, Hex("01 02 03")))},
  };
  for (const Case& c : cases) {
    Diagnostics h;
    h.Connect(1);
    h.Connect(2);
    // Both frames go in as one delivery, so the engine has to step over the bad frame and carry on
    // within the same bytes.
    h.Deliver(c.index, c.frame + UserNotOnline());
    // Asserted rather than expected, because the lines below read the first element.
    ASSERT_EQ(h.seen.size(), 1u) << c.what;
    EXPECT_EQ(h.seen[0].index, c.index) << c.what;
    EXPECT_EQ(h.seen[0].source, "frame") << c.what;
    EXPECT_FALSE(h.seen[0].reason.empty()) << c.what;
    // The fields after the name are connection index, family, request id, code and text, so a case
    // on connection 2 expects 2, 4, 0, 4. The exact match also proves that the dropped frame
    // raised no event of its own.
    EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t" + std::to_string(c.index) + "\t4\t0\t4\tUser Not Online",
                                            "Error\tUser Not Online"))
        << c.what;
  }
}

TEST(DiagnosticsTest, EveryDroppedFrameOfOneDeliveryIsReportedInOrder) {
  Diagnostics h;
  h.Connect(1);
  // The first byte announces a nine-byte name and only one byte follows; a whole block starts like
  // 03 62 6f 62 for "bob".
  const std::string bad = ServerFrame(2, Snac(codec::snac::kBuddyDeparted, Hex("09 62")), 1);
  // This frame carries no body at all after its SNAC header.
  const std::string worse = ServerFrame(2, Snac(codec::snac::kWarningLevel), 3);
  // Bad and good frames alternate with sequence numbers 1 to 4, so handling has to resume twice
  // within one delivery.
  h.Deliver(1, bad + UserNotOnline(2) + worse + UserNotOnline(4));
  ASSERT_EQ(h.seen.size(), 2u);
  EXPECT_EQ(h.seen[0].index, 1);
  EXPECT_EQ(h.seen[1].index, 1);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online",
                                          "RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online"));
}

TEST(DiagnosticsTest, AnAuthorizationReplyThatCannotBeReadIsReportedOnIndexZero) {
  Diagnostics h;
  h.Connect(0);
  // The port 99999 is above 65535, the highest a TCP port can be, so the reply is refused although
  // its address and cookie are both there.
  h.DeliverFrame(0, 4, codec::MakeTLV(5, "bos.test:99999") + codec::MakeTLV(6, "COOKIE"));
  ASSERT_EQ(h.seen.size(), 1u);
  EXPECT_EQ(h.seen[0].index, 0);
  EXPECT_EQ(h.seen[0].source, "frame");
  EXPECT_FALSE(h.seen[0].reason.empty());
  EXPECT_EQ(h.net().At(1)->State(), SocketState::Closed) << "no hand-off";
  // Connection 0 stays usable after the refused reply: a greeting on it still gets one frame back.
  h.DeliverFrame(0, 1, Hex("00 00 00 01"));
  EXPECT_EQ(h.TakeFrames(0).size(), 1u) << "the next frame (the greeting) is answered";
}

// A host event handler that throws what the test tells it to.
class ThrowingEvents : public TolvaneEvents {
 public:
  // The defaults do nothing but are not empty: calling an empty std::function throws
  // std::bad_function_call, which would look like a failing host handler in tests that set only
  // some of them.
  std::function<void()> onPacket = [] {};
  std::function<void()> onEstablished = [] {};
  std::function<void()> onClosed = [] {};
  std::function<void()> onDropped = [] {};
  std::function<void()> onLoggedOff = [] {};
  std::vector<std::string> errors;

  void IncomingPacket(int&, std::string&) override { onPacket(); }
  void ConnectionEstablished(int) override { onEstablished(); }
  void ConnectionClosed(int) override { onClosed(); }
  void DataDropped(int, const std::string&) override { onDropped(); }
  void LoggedOff(const std::string&) override { onLoggedOff(); }
  // Never throws on purpose, so the recorded texts show which frames got past IncomingPacket.
  void Error(const std::string& text) override { errors.push_back(text); }
};

void Throw() { throw std::runtime_error("host handler failed"); }
// An int is not a std::exception and has no what(), so the engine has to supply a reason itself:
// "unknown exception".
void ThrowSomethingElse() { throw 42; }

TEST(DiagnosticsTest, AThrowingHostHandlerIsReportedWithItsReason) {
  struct Case {
    const char* what;
    void (*thrower)();
    const char* reason;
  } cases[] = {
      {"a standard exception", Throw, "host handler failed"},
      {"anything else", ThrowSomethingElse, "unknown exception"},
  };
  for (const Case& c : cases) {
    Diagnostics h;
    ThrowingEvents events;
    int packets = 0;
    // The counter makes only the first packet throw. Both frames carry the same error, so the
    // single text recorded below belongs to the second one; the first was dropped before it was
    // interpreted.
    events.onPacket = [&] {
      if (++packets == 1) c.thrower();
    };
    h.engine().SetEvents(&events);
    h.Connect(1);
    h.Deliver(1, UserNotOnline(1) + UserNotOnline(2));
    ASSERT_EQ(h.seen.size(), 1u) << c.what;
    EXPECT_EQ(h.seen[0].index, 1) << c.what;
    EXPECT_EQ(h.seen[0].source, "frame") << c.what;
    EXPECT_EQ(h.seen[0].reason, c.reason) << c.what;
    EXPECT_THAT(events.errors, ElementsAre("User Not Online")) << c.what << ": the second frame";
    // The events object is declared after the harness and so destroyed before it; detaching it
    // keeps the engine from holding a dangling pointer. The same holds wherever a test resets the
    // events.
    h.engine().SetEvents(nullptr);
  }
}

TEST(DiagnosticsTest, AThrowingHandlerOfASocketNotificationIsReportedAsTheSocketsFailure) {
  Diagnostics h;
  ThrowingEvents events;
  events.onEstablished = Throw;
  events.onClosed = Throw;
  h.engine().SetEvents(&events);
  Socket& s = h.net().Create(2);
  s.Connect("server.test", 5190);
  // Completing the connect raises ConnectionEstablished and the remote close raises
  // ConnectionClosed; both handlers throw.
  h.net().CompleteConnect(2);
  h.net().RemoteClose(2);
  // One report for each notification: the first throw did not keep the second from being
  // delivered.
  ASSERT_EQ(h.seen.size(), 2u);
  for (const Diagnostic& d : h.seen) {
    EXPECT_EQ(d.index, 2);
    EXPECT_EQ(d.source, "socket");
    EXPECT_EQ(d.reason, "host handler failed");
  }
  h.engine().SetEvents(nullptr);
}

TEST(DiagnosticsTest, KillConnectionAndLogOffGoOnPastAThrowingHandler) {
  Diagnostics h;
  ThrowingEvents events;
  events.onDropped = Throw;
  events.onLoggedOff = Throw;
  h.engine().SetEvents(&events);
  h.net().Create(2);  // exists, not connected: its closing frame is dropped
  h.Connect(3);

  // The closing frame cannot be sent on an unconnected slot, so DataDropped is called and throws
  // in the middle of the close; the slot must still be removed.
  EXPECT_NO_THROW(h.engine().KillConnection(2));
  EXPECT_EQ(h.net().At(2), nullptr) << "closed and removed all the same";
  ASSERT_EQ(h.seen.size(), 1u);
  EXPECT_EQ(h.seen[0].index, 2);
  EXPECT_EQ(h.seen[0].source, "close");
  // Starts the count afresh, so the three reports below come from LogOff alone.
  h.seen.clear();

  // Sets the state that LogOff has to clear even though its LoggedOff handler throws.
  h.engine().LoggedIn(true);
  EXPECT_NO_THROW(h.engine().LogOff());
  EXPECT_FALSE(h.engine().LoggedIn());
  EXPECT_EQ(h.net().At(3), nullptr);
  // What was sent can still be read after slot 3 is gone. Being connected, that slot sent its
  // closing frame and adds no report.
  EXPECT_EQ(h.net().TakeSent(3), Hex("2a 04 00 01 00 00")) << "the closing frame after the reset";
  // LoggedOff, and the dropped closing frames of the closed slots 0 and 1.
  ASSERT_EQ(h.seen.size(), 3u);
  // The handler's failure comes first, then the slots in index order. Slot 2 is absent because
  // KillConnection already removed it.
  EXPECT_EQ(h.seen[0].source, "logoff");
  EXPECT_EQ(h.seen[1].index, 0);
  EXPECT_EQ(h.seen[2].index, 1);
  h.engine().SetEvents(nullptr);
}

TEST(DiagnosticsTest, WithoutAHookOrWithAThrowingOneNothingElseChanges) {
  for (const bool throwingHook : {false, true}) {
    EngineHarness h;
    // The first pass leaves the hook unset and the second makes it throw; both must give the same
    // events.
    if (throwingHook) h.engine().Settings().diagnostics = [](const Diagnostic&) { throw std::runtime_error("hook"); };
    h.Connect(1);
    h.Deliver(1, ServerFrame(2, Snac(codec::snac::kBuddyArrived, Hex("05 61")), 1) + UserNotOnline(2));
    EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online"))
        << throwingHook;
    // A second delivery shows that the connection survived the failed report, not just the rest of
    // the first delivery.
    h.Deliver(1, UserNotOnline(3));
    EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online"))
        << throwingHook;
  }
}

TEST(DiagnosticsTest, FramesHandledWithoutFailureReportNothing) {
  Diagnostics h;
  h.Connect(1);
  // The same kind of buddy frame as in the malformed cases, but whole: the length 3 matches the
  // three bytes of "bob". It raises the two buddy events and leaves the hook uncalled.
  h.Deliver(1, UserNotOnline(1) + ServerFrame(2, Snac(codec::snac::kBuddyArrived, Hex("03 62 6f 62 00 00 00 00")), 2));
  EXPECT_THAT(h.seen, IsEmpty());
  EXPECT_THAT(h.TakeEvents(), ElementsAre("RequestError\t1\t4\t0\t4\tUser Not Online", "Error\tUser Not Online",
                                          "BuddyUpdate\tbob\t1", "BuddyPresence\tbob\t1\t0\t"));
}

}  // namespace
}  // namespace tolvane::testing
