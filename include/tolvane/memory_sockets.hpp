// In-memory socket array.  The engine side sees ordinary sockets; the test
// side (the "remote end") delivers bytes, completes connects, closes, offers
// incoming connections and reads back exactly what the engine sent.
// Notifications are delivered synchronously from the test-side calls.
//
// The test-side calls take every index of the array and kIconSocketIndex
// for the icon socket; an index outside that range throws std::out_of_range.
// A call that the remote end could not make in the socket's state (Deliver
// or RemoteClose when not Connected, CompleteConnect or FailConnect when not
// Connecting, OfferConnection when not Listening, any call on an index with
// no socket) throws std::logic_error, so a test cannot fake what a real
// socket would never do.  Listen on port 0 assigns a port from 49152 up.
#pragma once

#include <tolvane/sockets.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tolvane {

class MemorySocketArray : public SocketArray {
 public:
  // --- remote side ---------------------------------------------------------
  // Bytes the remote end sends: appended to the socket's buffer, then
  // OnDataArrival(index, total buffered) is raised.
  virtual void Deliver(int index, const std::string& bytes) = 0;
  // Completes a pending Connect: state Connected, then OnConnect.
  virtual void CompleteConnect(int index) = 0;
  // Fails a pending Connect: state Error, then OnError.
  virtual void FailConnect(int index, int number, const std::string& description) = 0;
  // A connection that is up fails (as a dead link does once its keep-alive
  // probes go unanswered: ETIMEDOUT): state Error, then OnError.
  virtual void FailConnected(int index, int number, const std::string& description) = 0;
  // The remote end closes: state Closed, then OnClose.
  virtual void RemoteClose(int index) = 0;
  // A peer connects to a listening socket: OnConnectionRequest with a fresh id.
  virtual RequestId OfferConnection(int index) = 0;
  // Raises OnSendProgress as the real socket would.
  virtual void ReportSendProgress(int index, std::size_t sent, std::size_t remaining) = 0;
  // The address the socket at index reports as LocalAddress while it is
  // Connected ("127.0.0.1" until set).  Kept per index across removal and
  // re-creation of the socket; takes any index, with or without a socket.
  virtual void SetLocalAddress(int index, const std::string& address) = 0;

  // --- inspection ----------------------------------------------------------
  // Every SendData call on index since the last take, one element per call.
  // Kept per index across removal and re-creation of the socket.
  virtual std::vector<std::string> TakeSends(int index) = 0;
  // The same, concatenated.
  virtual std::string TakeSent(int index) = 0;
  // Host and port of the last Connect on index.
  virtual std::string ConnectedHost(int index) const = 0;
  virtual std::uint16_t ConnectedPort(int index) const = 0;
  // The options of the last Connect on index (the defaults for a Connect
  // without options).
  virtual ConnectOptions ConnectedOptions(int index) const = 0;
  // How many times Close was called on index (sockets count across removal).
  // Only explicit Close calls count: not Remove, nor the reset that Connect,
  // Listen and Accept do themselves.
  virtual int CloseCount(int index) const = 0;

  // --- the manual clock ----------------------------------------------------
  // The clock starts at 0 and moves only here: by delay, running every timer
  // that falls due on the way in the order of its due time (timers due at
  // the same time in the order they were started), with Now at its due time
  // while it runs.  A timer that a running one starts is run too when it
  // falls due before the end.
  virtual void AdvanceClock(std::chrono::milliseconds delay) = 0;
  // Timers started and neither run nor cancelled.
  virtual std::size_t PendingTimers() const = 0;
};

}  // namespace tolvane
