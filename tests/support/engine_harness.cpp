#include "support/engine_harness.hpp"

#include "codec/bytes.hpp"
#include "codec/flap.hpp"
#include "codec/snac.hpp"

#include <cctype>

namespace tolvane::testing {

std::string Hex(const std::string& text) {
  std::string compact;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) compact += c;
  std::string out;
  for (std::size_t i = 0; i + 1 < compact.size(); i += 2)
    out += static_cast<char>(std::stoi(compact.substr(i, 2), nullptr, 16));
  return out;
}

std::string ServerFrame(int channel, const std::string& data, int sequence) {
  return codec::BuildFlap(channel, sequence, data);
}

std::string Snac(codec::SnacId id, const std::string& body) { return codec::SnacHeader(id, 0, 0) + body; }

EngineHarness::EngineHarness() : engine_(TakeSockets(), Events()) {}

EngineHarness::~EngineHarness() = default;

}  // namespace tolvane::testing
