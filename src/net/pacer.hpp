// Outgoing pacing of one server connection by the rate classes the server
// announced (01,07) and updates (01,0A).  The server keeps, for each class,
// a moving average of the milliseconds between the client's SNACs:
//   level = (level * (window - 1) + ms since the class's last SNAC) / window
// capped at the class's maximum.  Under the alert level it warns, under the
// limit level it drops, under the disconnect level it ends the session.
// The pacer keeps the same average and tells how long a SNAC must wait so
// that the level it produces stays at or above the class's pacing floor: a
// quarter of the way from the limit level up to the alert level (the clear
// level while a 01,0A "limited" holds, until one says "clear").  Nothing is
// dropped above the limit level; aiming at the alert level instead would
// make a burst take a quarter longer and keep a lone SNAC after it waiting
// for seconds, to spare the host a warning the server sends at no cost.
//
// Pure bookkeeping: no sockets, no timers, no clock of its own (every call
// is given the time).  The connection layer (net/connections.hpp) keeps the
// queue and the timer.
#pragma once

#include "codec/snac_ids.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolvane::net {

// One class's parameters as 01,07 and 01,0A carry them (levels in ms).
struct RateClassLevels {
  std::uint16_t id = 0;
  std::uint32_t window = 0;
  std::uint32_t clear = 0;
  std::uint32_t alert = 0;
  std::uint32_t limit = 0;
  std::uint32_t disconnect = 0;
  std::uint32_t current = 0;
  std::uint32_t max = 0;
};

// One (family, subtype) -> class pair of 01,07.
struct RateClassMember {
  std::uint16_t classId = 0;
  codec::SnacId command;
};

// The message codes of 01,0A.
enum class RateNotice : std::uint16_t {
  Changed = 1,  // new parameters
  Warning = 2,  // under the alert level
  Limited = 3,  // under the limit level: the server drops this class's SNACs
  Clear = 4,    // back over the clear level
};

// Most classes and pairs kept; the rest of a longer table is ignored.
inline constexpr std::size_t kMaxPacedClasses = 64;
inline constexpr std::size_t kMaxPacedMembers = 4096;

class Pacer {
 public:
  // Replaces the table (01,07).  Each class's level starts at its current
  // level as of now.  A command the pairs do not name goes on the class
  // with id 1 (both server releases we know make class 1 the catch-all that
  // names nearly every command), or on the first class when none has id 1.
  void SetClasses(std::span<const RateClassLevels> classes, std::span<const RateClassMember> members,
                  std::chrono::milliseconds now);
  bool HasClasses() const { return !classes_.empty(); }
  // Forgets the table: nothing is paced.
  void Clear() noexcept;

  // A 01,0A: the class's new parameters and the server's level as of now.
  // "Limited" raises the class's threshold to its clear level until a
  // "Clear" comes.  A class the table does not have is added (its commands
  // still go on the pairs' classes).
  void Update(RateNotice code, const RateClassLevels& levels, std::chrono::milliseconds now);

  // How long from now a SNAC of command must wait (zero: it may leave now).
  // Zero without a table.
  std::chrono::milliseconds WaitFor(codec::SnacId command, std::chrono::milliseconds now) const;
  // A SNAC of command left now: its class's level moves.
  void Sent(codec::SnacId command, std::chrono::milliseconds now);

  // The class that paces command; nullopt without a table.
  std::optional<std::uint16_t> ClassOf(codec::SnacId command) const;
  // The level of class id after its last SNAC (not counting the time since).
  std::optional<std::int64_t> LevelOf(std::uint16_t classId) const;
  // Whether a "Limited" holds for class id.
  bool IsLimited(std::uint16_t classId) const;

 private:
  struct ClassState {
    RateClassLevels levels;
    std::int64_t window = 1;  // in 1..65535, so odd values cannot overflow
    std::int64_t level = 0;
    std::chrono::milliseconds last{0};
    bool limited = false;
    std::int64_t Threshold() const;
  };
  const ClassState* StateOf(codec::SnacId command) const;
  static void Load(ClassState& s, const RateClassLevels& levels, std::chrono::milliseconds now);

  std::vector<ClassState> classes_;
  // Command key -> position in classes_, sorted by key (a few hundred pairs
  // per connection: a flat table is a quarter of a hash map's memory).
  struct Member {
    std::uint32_t key;
    std::uint16_t position;
  };
  std::vector<Member> members_;
  std::size_t default_ = 0;                                   // position of the catch-all class
};

// The level under which the pacer lets no SNAC of the class take the
// average (while no "limited" holds): a quarter of the way from the limit
// level to the alert level, and at least the level from which one SNAC
// arriving with no gap at all (two read by the server in one go) still
// leaves the average at the limit level; never over the alert level.  At
// the newest release's IM class (window 20, limit 4000, alert 5000) that is
// 4250, a margin that absorbs five seconds of one gap's jitter between our
// clock and the server's.
std::uint32_t PacingFloor(const RateClassLevels& levels);

// The least time, in ms from the first SNAC, in which n SNACs of one class
// can all leave when each must keep the level at or above threshold
// (PacingFloor for this pacer; levels.limit for "no SNAC dropped"),
// starting from levels.current with the first SNAC at time 0.  Each gap is
// the least that keeps the average there:
//   gap >= threshold * window - (window - 1) * level.
// nullopt when the threshold is above the maximum (never reachable).
std::optional<std::chrono::milliseconds> LeastBurstTime(const RateClassLevels& levels, std::size_t n,
                                                        std::uint32_t threshold);

}  // namespace tolvane::net
