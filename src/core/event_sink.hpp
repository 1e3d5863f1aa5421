// Where an instance raises its events: the host's receiver, or a silent one
// when the host installed none.  Subsystems hold the sink, not the receiver,
// so a receiver the host installs while a frame is being handled gets every
// event raised after that.
#pragma once

#include <tolvane/events.hpp>

#include <string>
#include <string_view>

namespace tolvane::core {

class EventSink {
 public:
  explicit EventSink(TolvaneEvents* receiver) { Set(receiver); }
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // Null installs the silent receiver.
  void Set(TolvaneEvents* receiver) { receiver_ = receiver ? receiver : &Silent(); }
  TolvaneEvents* operator->() const { return receiver_; }

  // Calls raise with text as a std::string kept from event to event, so a
  // steady stream of messages allocates nothing for their text.  An event
  // raised from inside another's handler gets a string of its own (the outer
  // one is still in use); a long text's storage is not kept.
  template <class Raise>
  void WithText(std::string_view text, Raise&& raise) {
    if (textInUse_) {
      const std::string own(text);
      raise(own);
      return;
    }
    struct Release {
      EventSink& sink;
      ~Release() {
        sink.textInUse_ = false;
        if (sink.text_.capacity() > kKeptTextBytes) std::string().swap(sink.text_);
      }
    } release{*this};
    textInUse_ = true;
    text_.assign(text.data(), text.size());
    raise(static_cast<const std::string&>(text_));
  }

 private:
  static constexpr std::size_t kKeptTextBytes = 4096;

  static TolvaneEvents& Silent() {
    static TolvaneEvents silent;
    return silent;
  }
  TolvaneEvents* receiver_ = nullptr;
  std::string text_;
  bool textInUse_ = false;
};

}  // namespace tolvane::core
