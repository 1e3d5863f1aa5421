// Where an instance raises its events: the host's receiver, or a silent one
// when the host installed none.  Subsystems hold the sink, not the receiver,
// so a receiver the host installs while a frame is being handled gets every
// event raised after that.
#pragma once

#include <tolvane/events.hpp>

#include <cstddef>
#include <string>

namespace tolvane::core {

class EventSink {
 public:
  explicit EventSink(TolvaneEvents* receiver) { Set(receiver); }
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // Null installs the silent receiver.
  void Set(TolvaneEvents* receiver) { receiver_ = receiver ? receiver : &Silent(); }
  TolvaneEvents* operator->() const { return receiver_; }

  // A string kept from event to event, lent for one event's text: a steady
  // stream of messages allocates nothing for their texts.  Borrowed while
  // every kept one is in use (an event raised from inside another's
  // handler), it is a string of its own; a long text's storage is not kept.
  class Text {
   public:
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() {
      if (slot_ == nullptr) return;
      slot_->inUse = false;
      if (slot_->text.capacity() > kKeptTextBytes) std::string().swap(slot_->text);
    }
    std::string& operator*() { return slot_ ? slot_->text : own_; }
    std::string* operator->() { return &**this; }

   private:
    friend class EventSink;
    struct Slot {
      std::string text;
      bool inUse = false;
    };
    explicit Text(Slot* slot) : slot_(slot) {
      if (slot_ != nullptr) {
        slot_->inUse = true;
        slot_->text.clear();
      }
    }
    Slot* slot_;
    std::string own_;
  };

  // An empty string to fill for an event.
  Text Borrow() {
    for (Text::Slot& slot : slots_)
      if (!slot.inUse) return Text(&slot);
    return Text(nullptr);
  }

 private:
  static constexpr std::size_t kKeptTextBytes = 4096;
  // A message's text and its plain text, and one more for an event raised
  // from inside a handler of theirs.
  static constexpr std::size_t kKeptTexts = 3;

  static TolvaneEvents& Silent() {
    static TolvaneEvents silent;
    return silent;
  }
  TolvaneEvents* receiver_ = nullptr;
  Text::Slot slots_[kKeptTexts];
};

}  // namespace tolvane::core
