#include "testserver/rate_meter.hpp"

#include "codec/bytes.hpp"
#include "testserver/connection.hpp"
#include "testserver/negotiation.hpp"
#include "testserver/world.hpp"

#include <algorithm>

namespace tolvane::testserver {

namespace {
constexpr std::uint16_t kWarning = 2;
constexpr std::uint16_t kLimited = 3;
constexpr std::uint16_t kCleared = 4;
}  // namespace

RateMeter::Verdict RateMeter::Count(codec::SnacId id, std::chrono::steady_clock::time_point now,
                                    std::uint32_t scale) {
  const std::uint16_t classId = RateClassOf(id);
  const RateParameters p = ScaledRateClass(classId, scale);
  ClassState& c = classes_[classId];
  if (!c.last) c.average = p.max;
  const double elapsed =
      c.last ? static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *c.last).count())
             : static_cast<double>(p.max);
  c.last = now;
  const double window = std::max<double>(p.window, 1);
  c.average = std::min<double>(((window - 1) * c.average + std::max(elapsed, 0.0)) / window, p.max);

  Verdict v;
  v.classId = classId;
  v.level = static_cast<std::uint32_t>(c.average);
  if (c.average < p.disconnect) {
    // As the newest release does: the SNAC that crosses the level is still
    // handled, then the session ends.
    v.deliver = true;
    v.disconnect = true;
    return v;
  }
  switch (c.state) {
    case State::Limited:
      if (c.average >= p.clear) {
        c.state = State::Clear;
        v.notice = kCleared;
      } else {
        v.deliver = false;
      }
      break;
    case State::Alert:
    case State::Clear:
      if (c.average < p.limit) {
        c.state = State::Limited;
        v.notice = kLimited;
        v.deliver = false;
      } else if (c.average < p.alert) {
        if (c.state == State::Clear) v.notice = kWarning;
        c.state = State::Alert;
      } else if (c.average >= p.clear) {
        c.state = State::Clear;
      }
      break;
  }
  v.limited = c.state == State::Limited;
  return v;
}

bool AdmitSnac(RateMeter& meter, World& world, Connection& c, codec::SnacId id) {
  if (!world.RatesEnforced()) return true;
  const RateMeter::Verdict v = meter.Count(id, world.TurnSteadyNow(), world.RateScale());
  if (v.disconnect) {
    // The SNAC is handled, then the 4-byte start of a channel-4 frame (no
    // length word, as the newest release ends such a session) and the
    // close; the notices already queued go out first, and a client that
    // reads nothing is cut off a second later.  What the handler queues on
    // this connection is dropped.
    c.SendFrameStart(4);
    c.CloseWithin(std::chrono::seconds(1));
    return true;
  }
  // The record carries the class's level as of this SNAC and, as the newest
  // servers write it, a last byte of 1 while the class drops SNACs.
  if (v.notice)
    c.SendSnac(snac::kRateChange,
               codec::IntToWord(*v.notice) +
                   RateClassRecord(v.classId, world.RateScale(), v.level, v.limited ? 1 : 0),
               0x80000000u);
  return v.deliver;
}

}  // namespace tolvane::testserver
