// The rate classes of a connection (01,07) and their changes (01,0A), read
// once and handed to the connection layer, which paces every SNAC of the
// connection by them (net/pacer.hpp).
#pragma once

#include "codec/snac_ids.hpp"
#include "net/connections.hpp"
#include "net/pacer.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::signon {

// One class's parameters, as 01,07 and 01,0A carry them (35 bytes): the
// levels the pacer keeps (net::RateClassLevels), then the class's last time
// and state.
struct RateClass : net::RateClassLevels {
  std::uint32_t lastTime = 0;
  std::uint8_t state = 0;
};

struct RateInformation {
  std::vector<RateClass> classes;
  // The class of each command named in the class-to-command pairs.
  using Member = net::RateClassMember;
  std::vector<Member> members;

  // The class that carries command, if the pairs name it.
  std::optional<RateClass> ClassOf(codec::SnacId command) const;
};

// Most classes and pairs read; the rest of a longer body is ignored.
inline constexpr std::size_t kMaxRateClasses = 64;
inline constexpr std::size_t kMaxRateMembers = 4096;

// The body of 01,07: the class count and the classes, then for each class its
// id, a pair count and the (family, subtype) pairs.  Throws std::out_of_range
// when the classes are cut short; cut-short pairs end the list.
RateInformation ParseRateInformation(std::string_view body);
// One class record (01,0A carries one after its 2-byte message code).
RateClass ParseRateClass(std::string_view record);

// The class record of a 01,0A after its message code: the newest servers
// send the whole record, older ones stop after the maximum level (the
// last time and the state then read as 0).
struct RateNoticeBody {
  std::uint16_t code = 0;  // 1 changed, 2 warning, 3 limited, 4 clear
  RateClass levels;
};
// Throws std::out_of_range when the body stops before the maximum level.
RateNoticeBody ParseRateNotice(std::string_view body);

// Reads the body of a 01,07 and paces the connection at index by it; a body
// that cannot be read leaves the connection unpaced and is reported as a
// Diagnostic (source "frame") through the connection layer.
void PaceByRates(net::Connections& net, int index, std::string_view body);
// Reads the body of a 01,0A and updates the connection's pacing (nothing
// when the body is cut short or the code is none of the four).
void UpdatePacing(net::Connections& net, int index, std::string_view body);

// A class in the terms of the connection layer's pacer.
net::RateClassLevels PacingLevels(const RateClass& c);
// From now on the SNACs of the server connection at index are paced by
// these classes (net::Connections::SetRateClasses).
void PaceBy(net::Connections& net, int index, const RateInformation& info);

}  // namespace tolvane::signon
