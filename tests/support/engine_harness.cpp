/*
 * Builds server frames and SNACs from the codec's own functions, and starts the engine on the
 * rig's in-memory sockets and event recorder.
 */
#include "support/engine_harness.hpp"

#include "codec/flap.hpp"
#include "codec/snac.hpp"

namespace tolvane::testing {

std::string ServerFrame(int channel, const std::string& data, int sequence) {
  return codec::BuildFlap(channel, sequence, data);
}

std::string Snac(codec::SnacId id, const std::string& body) { return codec::SnacHeader(id, 0, 0) + body; }

EngineHarness::EngineHarness() : engine_(TakeSockets(), Events()) {}

EngineHarness::~EngineHarness() = default;

}  // namespace tolvane::testing
