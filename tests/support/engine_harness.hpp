// An engine on in-memory sockets, with every event recorded as a line of
// EventLineWriter text ("IncomingIM\tbob\thi").  Tests deliver server bytes,
// then assert the events and the frames the engine wrote back.
#pragma once

#include "codec/snac_ids.hpp"
#include "support/hex.hpp"
#include "support/memory_rig.hpp"

#include <tolvane/tolvane.hpp>

#include <string>

namespace tolvane::testing {

// A whole FLAP frame as a server would send it.
std::string ServerFrame(int channel, const std::string& data, int sequence = 1);
// A SNAC: header (flags 0, request id 0) followed by body.
std::string Snac(codec::SnacId id, const std::string& body = "");

class EngineHarness : public MemoryRig {
 public:
  EngineHarness();
  ~EngineHarness();

  Tolvane& engine() { return engine_; }

  void DeliverFrame(int index, int channel, const std::string& data) { Deliver(index, ServerFrame(channel, data)); }
  void DeliverSnac(int index, const std::string& snac) { DeliverFrame(index, 2, snac); }

 private:
  Tolvane engine_;
};

}  // namespace tolvane::testing
