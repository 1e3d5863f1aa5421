/*
 * Checks the in-memory socket array, in which a test plays both ends of a connection. Calls on a
 * Socket are the local side, while array calls such as CompleteConnect, Deliver and RemoteClose
 * act for the remote end. These remote calls notify the listener before they return, so events are
 * checked on the next line without an event loop. The recorder keeps each event and then hands it
 * to on_event, through which tests call back into a socket from inside a notification. Sends,
 * close counts and local addresses are kept by index and outlive the socket.
 */
#include <tolvane/memory_sockets.hpp>

#include "net/socket_recorder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {
namespace {

using test::CloseEvent;
using test::ConnectEvent;
using test::DataEvent;
using test::SocketEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MemorySockets : public ::testing::Test {
 protected:
  MemorySockets() { array->SetListener(&recorder); }

  // A socket at index that the remote end has accepted.
  Socket& Connected(int index) {
    // The icon socket has its own accessor. Other indexes reuse a socket that is already there,
    // such as 0 or 1, and create one just where At finds none.
    Socket& socket = index == kIconSocketIndex ? array->IconSocket()
                     : array->At(index)      ? *array->At(index)
                                             : array->Create(index);
    socket.Connect("host.example", 5190);
    array->CompleteConnect(index);
    // Drops the connect event, so a test sees only what it causes itself.
    recorder.events.clear();
    return socket;
  }

  std::unique_ptr<MemorySocketArray> array = MakeMemorySocketArray();
  test::SocketRecorder recorder;
};

TEST_F(MemorySockets, ConnectWaitsForTheRemoteEnd) {
  Socket& socket = array->Create(4);
  socket.Connect("login.example", 5190);
  EXPECT_EQ(socket.State(), SocketState::Connecting);
  EXPECT_EQ(socket.RemoteHost(), "login.example");
  EXPECT_EQ(array->ConnectedHost(4), "login.example");
  EXPECT_EQ(array->ConnectedPort(4), 5190);
  EXPECT_THAT(recorder.events, IsEmpty());
  // Nothing is queued for later: sending before the connection stands is an error of the caller.
  EXPECT_THROW(socket.SendData("early"), std::logic_error);

  // The engine greets from inside the connect notification.
  recorder.on_event = [&](const SocketEvent&) {
    // The state changes before the listener is told; otherwise the send below would throw as the
    // early one did.
    EXPECT_EQ(socket.State(), SocketState::Connected);
    socket.SendData("hello");
  };
  array->CompleteConnect(4);
  EXPECT_THAT(recorder.events, ElementsAre(ConnectEvent(4)));
  EXPECT_THAT(array->TakeSends(4), ElementsAre("hello"));
}

TEST_F(MemorySockets, FailedConnectReportsTheError) {
  Socket& socket = array->Create(2);
  socket.Connect("nowhere.example", 80);
  array->FailConnect(2, 10061, "refused");
  EXPECT_EQ(socket.State(), SocketState::Error);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].kind, SocketEvent::kError);
  // An error event carries the code in a and the message in text.
  EXPECT_EQ(recorder.events[0].a, 10061u);
  EXPECT_EQ(recorder.events[0].text, "refused");
}

TEST_F(MemorySockets, DeliveriesAccumulateUntilRead) {
  Socket& socket = Connected(1);
  array->Deliver(1, "abc");
  array->Deliver(1, "de");
  EXPECT_EQ(socket.PeekData(), "abcde");
  EXPECT_EQ(socket.PeekData(), "abcde");  // peeking consumes nothing
  EXPECT_EQ(socket.GetData(2), "ab");
  array->Deliver(1, "f");
  // Asking for more than is buffered returns what there is, here "cde" left over plus "f".
  EXPECT_EQ(socket.GetData(10), "cdef");
  array->Deliver(1, "gh");
  EXPECT_EQ(socket.GetData(), "gh");
  EXPECT_EQ(socket.GetData(), "");
  // A data event tells the unread total, not the size of the delivery: 3, then 3 + 2 = 5, then 5 -
  // 2 + 1 = 4 after GetData(2), then 2 once the buffer had been emptied.
  EXPECT_THAT(recorder.events,
              ElementsAre(DataEvent(1, 3), DataEvent(1, 5), DataEvent(1, 4), DataEvent(1, 2)));
}

TEST_F(MemorySockets, SendsAreRecordedPerCallAndSurviveRemoval) {
  Socket& socket = Connected(3);
  socket.SendData("*\x02");
  socket.SendData("");
  // The length is given because a plain literal would end at its leading zero byte and become an
  // empty string.
  socket.SendData(std::string("\x00\x01", 2));
  // The empty send counts as a call of its own, so the list has three entries.
  EXPECT_THAT(array->TakeSends(3), ElementsAre("*\x02", "", std::string("\x00\x01", 2)));
  EXPECT_THAT(array->TakeSends(3), IsEmpty());

  // The goodbye frame of a connection that is then closed and removed.
  socket.SendData("bye");
  socket.SendData("!");
  socket.Close();
  array->Remove(3);
  // TakeSent joins the calls into one string where TakeSends lists them. Both hand the record
  // over, so a second call finds it empty.
  EXPECT_EQ(array->TakeSent(3), "bye!");
  EXPECT_EQ(array->TakeSent(3), "");
  EXPECT_EQ(array->CloseCount(3), 1);
}

TEST_F(MemorySockets, CloseCountCountsOnlyCloseAcrossRemoval) {
  Socket& first = array->Create(6);
  first.Close();
  first.Connect("a.example", 1);  // resets without counting
  first.Close();
  array->Remove(6);  // removal is not a close
  Socket& second = array->Create(6);
  second.Close();
  // Two closes on the first socket and one on its successor; the count belongs to the index.
  EXPECT_EQ(array->CloseCount(6), 3);
  EXPECT_EQ(array->CloseCount(7), 0);
}

TEST_F(MemorySockets, CloseDiscardsBufferedBytes) {
  Socket& socket = Connected(2);
  array->Deliver(2, "unread");
  // A local close throws unread bytes away, unlike a remote close, after which they can still be
  // read.
  socket.Close();
  EXPECT_EQ(socket.State(), SocketState::Closed);
  EXPECT_EQ(socket.PeekData(), "");
}

TEST_F(MemorySockets, RemoteCloseKeepsUnreadBytes) {
  Socket& socket = Connected(1);
  array->Deliver(1, "last words");
  array->RemoteClose(1);
  EXPECT_EQ(socket.State(), SocketState::Closed);
  // The state is already Closed, yet the bytes that came before the close remain for the reader.
  EXPECT_EQ(socket.GetData(), "last words");
  EXPECT_THAT(recorder.events, ElementsAre(DataEvent(1, 10), CloseEvent(1)));
}

TEST_F(MemorySockets, ListenOfferAndAcceptOnTheSameIndex) {
  Socket& socket = array->Create(2);
  socket.SetLocalPort(0);
  socket.Listen();
  EXPECT_EQ(socket.State(), SocketState::Listening);
  // Local port 0 asks for a port to be picked, and LocalPort tells which one.
  EXPECT_NE(socket.LocalPort(), 0);

  // What the engine does on a connection request: close, then accept.
  recorder.on_event = [&](const SocketEvent& e) {
    if (e.kind != SocketEvent::kRequest) return;
    // The offered request has to survive this Close of the very socket it was made on, or the
    // Accept after it would have nothing to take.
    socket.Close();
    socket.Accept(e.a);
  };
  const RequestId id = array->OfferConnection(2);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].kind, SocketEvent::kRequest);
  EXPECT_EQ(recorder.events[0].a, id);
  EXPECT_EQ(socket.State(), SocketState::Connected);

  // The request is used up.
  EXPECT_THROW(socket.Accept(id), std::logic_error);
  // An id that was not handed out is refused in the same way as a used one.
  EXPECT_THROW(socket.Accept(id + 100), std::logic_error);
}

TEST_F(MemorySockets, ListenKeepsAGivenPortAndIdsAreFresh) {
  Socket& a = array->Create(2);
  Socket& b = array->Create(3);
  a.SetLocalPort(4443);
  a.Listen();
  b.Listen();
  EXPECT_EQ(a.LocalPort(), 4443);
  EXPECT_NE(b.LocalPort(), 0);
  const RequestId first = array->OfferConnection(2);
  const RequestId second = array->OfferConnection(3);
  // A second offer on the same listener while the first is still waiting; it gets an id of its
  // own, so both stay addressable.
  const RequestId third = array->OfferConnection(2);
  EXPECT_NE(first, second);
  EXPECT_NE(first, third);
  EXPECT_NE(second, third);

  // A request may be accepted on another socket of the array.
  Socket& c = array->Create(4);
  // This socket never listened. Requests belong to the array, not to the socket they were offered
  // on.
  c.Accept(second);
  EXPECT_EQ(c.State(), SocketState::Connected);
}

TEST_F(MemorySockets, IconSocketReportsUnderItsOwnIndex) {
  Socket& icon = Connected(kIconSocketIndex);
  array->Deliver(kIconSocketIndex, "HTTP/1.1 200 OK\r\n");
  icon.SendData("GET / HTTP/1.1\r\n");
  array->ReportSendProgress(kIconSocketIndex, 16, 0);
  EXPECT_EQ(icon.GetData(), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(array->TakeSent(kIconSocketIndex), "GET / HTTP/1.1\r\n");
  ASSERT_EQ(recorder.events.size(), 2u);
  // "HTTP/1.1 200 OK" and its line end make 17 bytes; the request sent back makes 16.
  EXPECT_EQ(recorder.events[0], DataEvent(kIconSocketIndex, 17));
  EXPECT_EQ(recorder.events[1], (SocketEvent{SocketEvent::kProgress, kIconSocketIndex, 16, 0}));
}

TEST_F(MemorySockets, RemoteCallsTheRealSocketCouldNotSeeAreRefused) {
  array->Create(2);  // closed
  // Index 1 listens so that a delivery meets a socket that is open but has no connection.
  array->At(1)->Listen();
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Case> refused = {
      {"deliver to closed", [&] { array->Deliver(2, "x"); }},
      {"deliver to listening", [&] { array->Deliver(1, "x"); }},
      {"complete without connect", [&] { array->CompleteConnect(2); }},
      {"fail without connect", [&] { array->FailConnect(2, 1, "x"); }},
      {"remote close of closed", [&] { array->RemoteClose(2); }},
      {"offer to closed", [&] { array->OfferConnection(2); }},
      {"deliver to missing", [&] { array->Deliver(9, "x"); }},
      {"progress of missing", [&] { array->ReportSendProgress(9, 1, 0); }},
  };
  for (const auto& c : refused) EXPECT_THROW(c.call(), std::logic_error) << c.what;
  // std::out_of_range is itself a std::logic_error, so this asks for more than the loop does: an
  // index beyond the range is told apart from a missing or unconnected socket.
  EXPECT_THROW(array->Deliver(kHighestSocketIndex + 1, "x"), std::out_of_range);
  EXPECT_THROW(array->TakeSends(-2), std::out_of_range);
  // A refused call must not reach the listener.
  EXPECT_THAT(recorder.events, IsEmpty());
}

// What the listener reads inside the arrival notification is gone, what it
// leaves stays buffered after Deliver returns (also when more arrives from
// inside the notification, in order), and a close inside it drops the rest.
TEST_F(MemorySockets, ReadsInsideTheArrivalNotification) {
  Socket& socket = Connected(2);
  std::string seen;
  recorder.on_event = [&](const SocketEvent&) {
    const std::optional<std::string_view> view = socket.BufferedView();
    ASSERT_TRUE(view.has_value());
    // Copied because seen is compared after the notification, when the viewed bytes have been
    // consumed.
    seen = std::string(*view);
    // Drops "ab" and then reads "cde", leaving "fgh" of the eight bytes.
    socket.Discard(2);
    EXPECT_EQ(socket.GetData(3), "cde");
  };
  std::string bytes = "abcdefgh";
  array->Deliver(2, bytes);
  // Overwriting the string shows that the leftover "fgh" is held by the socket and does not point
  // into the caller's memory.
  bytes.assign("XXXXXXXX");  // the caller's bytes change once Deliver returned
  EXPECT_EQ(seen, "abcdefgh");
  recorder.on_event = nullptr;
  EXPECT_EQ(socket.PeekData(), "fgh");

  // Buffered bytes in front: the new ones are appended behind them.
  recorder.on_event = [&](const SocketEvent&) { EXPECT_EQ(socket.PeekData(2), "fg"); };
  array->Deliver(2, "ij");
  EXPECT_EQ(socket.GetData(), "fghij");

  // More bytes delivered from inside the notification go behind the unread ones.
  bool nested = false;
  recorder.on_event = [&](const SocketEvent&) {
    // The inner Deliver notifies as well; the flag lets that call pass without reading or
    // delivering again.
    if (nested) return;
    nested = true;
    EXPECT_EQ(socket.GetData(1), "k");
    array->Deliver(2, "nop");
    // "k" has been read, so "lm" waits in front of the new "nop". The inner report therefore
    // counts 2 + 3 = 5 bytes.
    EXPECT_EQ(socket.PeekData(), "lmnop");
  };
  array->Deliver(2, "klm");
  recorder.on_event = nullptr;
  EXPECT_EQ(socket.GetData(), "lmnop");
  EXPECT_THAT(recorder.events, ElementsAre(DataEvent(2, 8), DataEvent(2, 5), DataEvent(2, 3), DataEvent(2, 5)));

  recorder.on_event = [&](const SocketEvent&) {
    EXPECT_EQ(socket.GetData(1), "q");
    // Deliver is still running and "rs" is unread. The close must win, so those bytes may not come
    // back when Deliver returns.
    socket.Close();
  };
  array->Deliver(2, "qrs");
  EXPECT_EQ(socket.PeekData(), "");
}

TEST_F(MemorySockets, ListenerMayRemoveTheSocketInsideANotification) {
  Connected(5);
  recorder.on_event = [&](const SocketEvent& e) {
    array->At(e.index)->Close();
    // Destroys the socket that is being reported on, so Deliver must not touch it after the
    // listener returns.
    array->Remove(e.index);
  };
  array->Deliver(5, "frame");
  EXPECT_EQ(array->At(5), nullptr);
  EXPECT_EQ(array->HighestIndex(), 1);
  EXPECT_EQ(array->CloseCount(5), 1);
}

TEST_F(MemorySockets, DetachedListenerHearsNothing) {
  Socket& socket = Connected(1);
  array->SetListener(nullptr);
  array->Deliver(1, "abc");
  array->RemoteClose(1);
  // Without a listener the bytes are still buffered; just the reports stop.
  EXPECT_EQ(socket.GetData(), "abc");
  EXPECT_THAT(recorder.events, IsEmpty());
}

// LocalAddress is told only while Connected, whether by Connect or by
// Accept, and the address set for an index survives removal of its socket.
TEST_F(MemorySockets, LocalAddressOnlyWhileConnected) {
  Socket& main = array->Create(2);
  EXPECT_EQ(main.LocalAddress(), "");
  main.Connect("login.example", 5190);
  EXPECT_EQ(main.LocalAddress(), "") << "connecting";
  array->CompleteConnect(2);
  EXPECT_EQ(main.LocalAddress(), "127.0.0.1") << "the default";

  array->SetLocalAddress(2, "10.1.2.3");
  // A new address shows at once on a socket that is already connected.
  EXPECT_EQ(main.LocalAddress(), "10.1.2.3");
  array->RemoteClose(2);
  EXPECT_EQ(main.LocalAddress(), "");

  array->Remove(2);
  Socket& again = array->Create(2);
  again.Listen();
  EXPECT_EQ(again.LocalAddress(), "") << "listening";
  const RequestId id = array->OfferConnection(2);
  again.Accept(id);
  EXPECT_EQ(again.LocalAddress(), "10.1.2.3");
  EXPECT_EQ(Connected(3).LocalAddress(), "127.0.0.1") << "other indexes keep the default";
  again.Close();
  EXPECT_EQ(again.LocalAddress(), "");
  EXPECT_THROW(array->SetLocalAddress(kHighestSocketIndex + 1, "10.0.0.1"), std::out_of_range);
}

}  // namespace
}  // namespace tolvane
