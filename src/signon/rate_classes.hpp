// The rate classes of a connection (01,07), and the level a client keeps of
// one class to pace its own sending.
#pragma once

#include "codec/snac_ids.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::signon {

// One class's parameters, as 01,07 and 01,0A carry them (35 bytes).
struct RateClass {
  std::uint16_t id = 0;
  std::uint32_t window = 0;
  std::uint32_t clear = 0;
  std::uint32_t alert = 0;
  std::uint32_t limit = 0;
  std::uint32_t disconnect = 0;
  std::uint32_t current = 0;
  std::uint32_t max = 0;
  std::uint32_t lastTime = 0;
  std::uint8_t state = 0;
};

struct RateInformation {
  std::vector<RateClass> classes;
  // The class of each command named in the class-to-command pairs.
  struct Member {
    std::uint16_t classId = 0;
    codec::SnacId command;
  };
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

// The moving average the server keeps of one class:
//   level = ((window - 1) * level + ms since the last command) / window,
// at most the class's maximum.  A command is sent only when it leaves the
// level at or above the larger of the clear and alert levels (never above
// the maximum), so pacing by this never brings a warning, let alone the
// limit.  The window is taken in
// 1..65535 so that a server's odd values cannot overflow the arithmetic.
class RateMeter {
 public:
  // level starts at the class's current level, as of now.
  RateMeter(const RateClass& cls, std::chrono::milliseconds now);

  // How long from now until a command keeps the level above the threshold
  // (zero: at once).
  std::chrono::milliseconds Wait(std::chrono::milliseconds now) const;
  // A command went out now.
  void Sent(std::chrono::milliseconds now);
  std::int64_t Level() const { return level_; }
  std::uint16_t ClassId() const { return id_; }

 private:
  std::int64_t LevelAfter(std::int64_t elapsed) const;

  std::uint16_t id_;
  std::int64_t window_;
  std::int64_t threshold_;
  std::int64_t max_;
  std::int64_t level_;
  std::chrono::milliseconds last_;
};

}  // namespace tolvane::signon
