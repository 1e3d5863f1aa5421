// An engine instance on in-memory sockets, reached below the facade, for the
// few tests that need to put state in place that no host call sets yet.
#pragma once

#include "control/instance.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/engine_harness.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/memory_sockets.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tolvane::testing {

// The members build on one another in declaration order: the writer appends to events_, the
// instance is given a pointer to the writer, and MakeNet fills net_ while inst_ is being built.
class InstanceRig {
 public:
  InstanceRig()
      : writer_([this](const std::string& line) { events_.push_back(line); }),
        inst_(MakeNet(net_), &writer_) {}

  detail::Instance& inst() { return inst_; }
  MemorySocketArray& net() { return *net_; }

  void Connect(int index) {
    Socket* s = net_->At(index);
    if (s == nullptr) s = &net_->Create(index);
    s->Close();
    s->Connect("server.test", 5190);
    net_->CompleteConnect(index);
    events_.clear();
  }
  std::vector<std::string> TakeSnacs(int index) {
    std::string sent = net_->TakeSent(index);
    std::vector<std::string> out;
    while (sent.size() >= 6) {
      // The length is the big-endian word at offsets 4 and 5: 01 02 gives 1 * 256 + 2 = 258. The
      // casts keep bytes above 0x7F from turning negative.
      const std::size_t len = static_cast<unsigned char>(sent[4]) * 256u + static_cast<unsigned char>(sent[5]);
      // Frames on other channels are removed from the buffer but not returned.
      if (sent[1] == 2) out.push_back(sent.substr(6, len));
      sent.erase(0, 6 + len);
    }
    return out;
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }

 private:
  static std::unique_ptr<MemorySocketArray> MakeNet(MemorySocketArray*& raw) {
    auto net = MakeMemorySocketArray();
    raw = net.get();
    return net;
  }
  // Must stay declared before inst_: its null initializer would otherwise run after MakeNet and
  // wipe the pointer.
  MemorySocketArray* net_ = nullptr;
  std::vector<std::string> events_;
  EventLineWriter writer_;
  detail::Instance inst_;
};

}  // namespace tolvane::testing
