// In-memory sockets and the events raised on them, recorded as lines of
// EventLineWriter text ("IncomingIM\tbob\thi"), for a rig that puts an
// engine on them: tests deliver server bytes, then assert the events and
// the frames the engine wrote back.
#pragma once

#include <tolvane/event_lines.hpp>
#include <tolvane/memory_sockets.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tolvane::testing {

struct SentFrame {
  int channel = 0;
  int sequence = 0;
  std::string data;  // FLAP data (the SNAC, for channel 2)
};

class MemoryRig {
 public:
  MemorySocketArray& net() { return *net_; }

  // Makes the socket at index exist and connected (as if the engine's
  // connect had completed); clears the events it raised.
  void Connect(int index);
  // Delivers bytes from the server on index.
  void Deliver(int index, const std::string& bytes);

  // The FLAP frames the engine sent on index since the last take.  Fails the
  // test when the bytes do not split into whole frames.
  std::vector<SentFrame> TakeFrames(int index);
  // Just the SNACs of the channel-2 frames.
  std::vector<std::string> TakeSnacs(int index);

  // Recorded event lines since the last take; IncomingPacket included only
  // when the rig was asked to record packets.
  std::vector<std::string> TakeEvents();
  void RecordPackets(bool on) { withPackets_ = on; }

 protected:
  MemoryRig();
  ~MemoryRig();
  MemoryRig(const MemoryRig&) = delete;
  MemoryRig& operator=(const MemoryRig&) = delete;

  // The sockets, for the engine of the rig to own (taken once, in its
  // constructor), and where it raises its events.
  std::unique_ptr<SocketArray> TakeSockets() { return std::move(sockets_); }
  TolvaneEvents* Events() { return &writer_; }

 private:
  std::unique_ptr<MemorySocketArray> sockets_;
  MemorySocketArray* net_;
  std::vector<std::string> events_;
  bool withPackets_ = false;
  EventLineWriter writer_;
};

}  // namespace tolvane::testing
