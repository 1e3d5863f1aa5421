// The family-0x0001 set-up every connection (BOS or service) goes through:
// 01,03 family list, 01,17 -> 01,18 versions, 01,06 -> 01,07 rate
// information, 01,08 acknowledgement.
#pragma once

#include "testserver/registry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver {

// 01,03 body: the families the connection carries, one word each.
std::string FamilyListBody(const std::vector<std::uint16_t>& families);
// 01,18 body: the client's family/version pairs for the families this
// connection carries, each at the server's version.
std::string VersionsBody(std::string_view requestBody, const std::vector<std::uint16_t>& families);
// 01,07 body: five rate classes with their parameters (levels divided by
// scale, see World::RateScale), then each class's member SNACs.
std::string RateInfoBody(std::uint32_t scale = 1);
// The record of one rate class (as in 01,07 and 01,0A): its parameters
// divided by scale, the current level (the maximum when not given) and the
// state byte (1 while the class is limited: SNACs are being dropped).
std::string RateClassRecord(std::uint16_t classId, std::uint32_t scale = 1,
                            std::optional<std::uint32_t> current = std::nullopt, std::uint8_t state = 0);
// The rate class a SNAC belongs to.
std::uint16_t RateClassOf(codec::SnacId id);

// The parameters of a rate class, in milliseconds (window: a count).
struct RateParameters {
  std::uint16_t id = 0;
  std::uint32_t window = 0, clear = 0, alert = 0, limit = 0, disconnect = 0, max = 0;
};
const RateParameters& RateClassParameters(std::uint16_t classId);
// The same with the levels divided by scale (at least 1 ms each).
RateParameters ScaledRateClass(std::uint16_t classId, std::uint32_t scale);

// Answers 01,06, 01,08 and 01,17; true when the SNAC was one of them.
bool HandleNegotiation(SnacContext& c, const std::vector<std::uint16_t>& families);

}  // namespace tolvane::testserver
