// Where an instance raises its events: the host's receiver, or a silent one
// when the host installed none.  Subsystems hold the sink, not the receiver,
// so a receiver the host installs while a frame is being handled gets every
// event raised after that.
#pragma once

#include <tolvane/events.hpp>

namespace tolvane::detail {

class EventSink {
 public:
  explicit EventSink(TolvaneEvents* receiver) { Set(receiver); }
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // Null installs the silent receiver.
  void Set(TolvaneEvents* receiver) { receiver_ = receiver ? receiver : &Silent(); }
  TolvaneEvents* operator->() const { return receiver_; }

 private:
  static TolvaneEvents& Silent() {
    static TolvaneEvents silent;
    return silent;
  }
  TolvaneEvents* receiver_ = nullptr;
};

}  // namespace tolvane::detail
