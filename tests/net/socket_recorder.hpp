// A SocketListener that records every notification in order and can act on
// each one as it arrives (the engine closes, removes and creates sockets
// from inside notifications).
#pragma once

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

// One flat record serves all six notifications, so a test can compare whole sequences; what a and
// b mean depends on kind, and unused ones stay 0.
struct SocketEvent {
  enum Kind { kData, kConnect, kRequest, kClose, kProgress, kError };
  // Not explicit, so that braced lists such as {kClose, index} convert in return statements and in
  // calls to Add.
  SocketEvent(Kind k, int i, std::size_t first = 0, std::size_t second = 0, std::string t = {})
      : kind(k), index(i), a(first), b(second), text(std::move(t)) {}

  Kind kind;
  int index;
  std::size_t a = 0;  // data: total; request: id; progress: sent; error: number
  std::size_t b = 0;  // progress: remaining
  std::string text;   // error: description

  // The text is left out of the comparison, so two errors with the same index and number are equal
  // even if their descriptions differ.
  bool operator==(const SocketEvent& other) const {
    return kind == other.kind && index == other.index && a == other.a && b == other.b;
  }
};

inline SocketEvent DataEvent(int index, std::size_t total) { return {SocketEvent::kData, index, total}; }
inline SocketEvent ConnectEvent(int index) { return {SocketEvent::kConnect, index}; }
inline SocketEvent CloseEvent(int index) { return {SocketEvent::kClose, index}; }

inline std::ostream& operator<<(std::ostream& os, const SocketEvent& e) {
  // Indexed by Kind, so the names must keep the order of the enumerators. DataEvent(1, 12) prints
  // as Data(1, 12, 0).
  static const char* const kNames[] = {"Data", "Connect", "Request", "Close", "Progress", "Error"};
  os << kNames[e.kind] << "(" << e.index << ", " << e.a << ", " << e.b;
  if (!e.text.empty()) os << ", \"" << e.text << "\"";
  return os << ")";
}

class SocketRecorder : public SocketListener {
 public:
  // Events of all sockets share this one list, which keeps their order across indexes; Of picks
  // out those of one socket.
  std::vector<SocketEvent> events;
  // Called after each event has been recorded.
  std::function<void(const SocketEvent&)> on_event;

  void OnDataArrival(int index, std::size_t total) override { Add({SocketEvent::kData, index, total}); }
  void OnConnect(int index) override { Add({SocketEvent::kConnect, index}); }
  void OnConnectionRequest(int index, RequestId request) override {
    Add({SocketEvent::kRequest, index, static_cast<std::size_t>(request)});
  }
  void OnClose(int index) override { Add({SocketEvent::kClose, index}); }
  void OnSendProgress(int index, std::size_t sent, std::size_t remaining) override {
    Add({SocketEvent::kProgress, index, sent, remaining});
  }
  void OnError(int index, int number, const std::string& description) override {
    // The number is stored unsigned, so a negative one wraps; an expected event needs the same
    // cast to compare equal.
    Add({SocketEvent::kError, index, static_cast<std::size_t>(number), 0, description});
  }

  // Returns copies in arrival order, so the result stays valid and unchanged when further events
  // are recorded.
  std::vector<SocketEvent> Of(int index, SocketEvent::Kind kind) const {
    std::vector<SocketEvent> out;
    for (const auto& e : events) {
      if (e.index == index && e.kind == kind) out.push_back(e);
    }
    return out;
  }
  std::vector<SocketEvent> Of(int index) const {
    std::vector<SocketEvent> out;
    for (const auto& e : events) {
      if (e.index == index) out.push_back(e);
    }
    return out;
  }
  bool Has(int index, SocketEvent::Kind kind) const { return !Of(index, kind).empty(); }

 private:
  // Takes its own copy because on_event may trigger another notification, which re-enters Add and
  // can reallocate the vector; a reference to the stored element would then dangle.
  void Add(SocketEvent e) {
    // Recording comes before the callback, so events caused by the callback land after the one
    // that led to them.
    events.push_back(e);
    // Calling an empty std::function would throw, so a recorder without a callback only records.
    if (on_event) on_event(e);
  }
};

}  // namespace tolvane::test
