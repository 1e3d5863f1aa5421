// The rate classes announced in 01,07, enforced on one connection as real
// servers do: each class keeps a moving average of the time between the
// client's SNACs of that class,
//   average = ((window - 1) * average + elapsed) / window   (capped at max),
// starting at max.  Below the alert level the client is warned (01,0A code
// 2); below the limit level it is limited (code 3) and its SNACs of that
// class are dropped until the average is back above the clear level (code
// 4); below the disconnect level the SNAC is still handled and the
// connection is closed.
#pragma once

#include "codec/snac_ids.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace tolvane::testserver {

class RateMeter {
 public:
  enum class State { Clear, Alert, Limited };
  struct Verdict {
    bool deliver = true;      // hand the SNAC to its handler
    bool disconnect = false;  // close the connection
    std::optional<std::uint16_t> notice;  // 01,0A code to send first
    std::uint16_t classId = 0;
    std::uint32_t level = 0;  // the average after this SNAC (ms)
    bool limited = false;     // the class drops SNACs now
  };

  // scale: see World::RateScale.
  Verdict Count(codec::SnacId id, std::chrono::steady_clock::time_point now, std::uint32_t scale = 1);

 private:
  struct ClassState {
    double average = 0;
    std::optional<std::chrono::steady_clock::time_point> last;
    State state = State::Clear;
  };
  std::map<std::uint16_t, ClassState> classes_;
};

class Connection;
class World;

// Counts one SNAC the client sent on c: sends the 01,0A notice the meter
// asks for and closes c past the disconnect level.  True when the SNAC is
// to be handled.  With rates not enforced, always true.
bool AdmitSnac(RateMeter& meter, World& world, Connection& c, codec::SnacId id);

}  // namespace tolvane::testserver
