// An engine on in-memory sockets, with every event recorded as a line of
// EventLineWriter text ("IncomingIM\tbob\thi").  Tests deliver server bytes,
// then assert the events and the frames the engine wrote back.
#pragma once

#include <tolvane/event_lines.hpp>
#include <tolvane/memory_sockets.hpp>
#include <tolvane/tolvane.hpp>

#include <string>
#include <vector>

namespace tolvane::testing {

struct SentFrame {
  int channel = 0;
  int sequence = 0;
  std::string data;  // FLAP data (the SNAC, for channel 2)
};

// Hex text to bytes, blanks ignored: Hex("2a 01 00 01").
std::string Hex(const std::string& text);
// A whole FLAP frame as a server would send it.
std::string ServerFrame(int channel, const std::string& data, int sequence = 1);
// A SNAC: header (flags 0, request id 0) followed by body.
std::string Snac(int family, int subtype, const std::string& body = "");

class EngineHarness {
 public:
  EngineHarness();
  ~EngineHarness();

  Tolvane& engine() { return engine_; }
  MemorySocketArray& net() { return *net_; }

  // Makes the socket at index exist and connected (as if the engine's
  // connect had completed); clears the events it raised.
  void Connect(int index);
  // Delivers bytes from the server on index.
  void Deliver(int index, const std::string& bytes);
  void DeliverFrame(int index, int channel, const std::string& data) { Deliver(index, ServerFrame(channel, data)); }
  void DeliverSnac(int index, const std::string& snac) { DeliverFrame(index, 2, snac); }

  // The FLAP frames the engine sent on index since the last take.  Fails the
  // test when the bytes do not split into whole frames.
  std::vector<SentFrame> TakeFrames(int index);
  // Just the SNACs of the channel-2 frames.
  std::vector<std::string> TakeSnacs(int index);

  // Recorded event lines since the last take; IncomingPacket included only
  // when the harness was asked to record packets.
  std::vector<std::string> TakeEvents();
  void RecordPackets(bool on) { withPackets_ = on; }

 private:
  MemorySocketArray* net_;
  std::vector<std::string> events_;
  bool withPackets_ = false;
  EventLineWriter writer_;
  Tolvane engine_;
};

}  // namespace tolvane::testing
