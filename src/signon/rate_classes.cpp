#include "signon/rate_classes.hpp"

#include "codec/reader.hpp"

#include <algorithm>
#include <stdexcept>

namespace tolvane::signon {
namespace {

constexpr std::size_t kClassRecordSize = 35;

RateClass ReadClass(codec::ByteReader& r) {
  RateClass c;
  c.id = r.U16();
  c.window = r.U32();
  c.clear = r.U32();
  c.alert = r.U32();
  c.limit = r.U32();
  c.disconnect = r.U32();
  c.current = r.U32();
  c.max = r.U32();
  c.lastTime = r.U32();
  c.state = r.U8();
  return c;
}

}  // namespace

std::optional<RateClass> RateInformation::ClassOf(codec::SnacId command) const {
  for (const Member& m : members) {
    if (m.command != command) continue;
    for (const RateClass& c : classes)
      if (c.id == m.classId) return c;
    return std::nullopt;
  }
  return std::nullopt;
}

RateInformation ParseRateInformation(std::string_view body) {
  codec::ByteReader r(body);
  RateInformation info;
  const std::uint16_t count = r.U16();
  if (static_cast<std::size_t>(count) * kClassRecordSize > r.Remaining())
    throw std::out_of_range("rate information: fewer classes than counted");
  for (std::uint16_t i = 0; i < count; ++i) {
    RateClass c = ReadClass(r);
    if (info.classes.size() < kMaxRateClasses) info.classes.push_back(c);
  }
  while (r.Remaining() >= 4 && info.members.size() < kMaxRateMembers) {
    const std::uint16_t classId = r.U16();
    const std::uint16_t pairs = r.U16();
    for (std::uint16_t i = 0; i < pairs && r.Remaining() >= 4 && info.members.size() < kMaxRateMembers; ++i) {
      const std::uint16_t family = r.U16();
      const std::uint16_t subtype = r.U16();
      info.members.push_back({classId, {family, subtype}});
    }
  }
  return info;
}

RateClass ParseRateClass(std::string_view record) {
  codec::ByteReader r(record);
  return ReadClass(r);
}

RateMeter::RateMeter(const RateClass& cls, std::chrono::milliseconds now)
    : id_(cls.id),
      window_(std::clamp<std::int64_t>(cls.window, 1, 65535)),
      threshold_(std::min(std::max(cls.clear, cls.alert), cls.max)),
      max_(cls.max),
      level_(std::min<std::int64_t>(cls.current, cls.max)),
      last_(now) {}

std::int64_t RateMeter::LevelAfter(std::int64_t elapsed) const {
  return std::min(max_, ((window_ - 1) * level_ + elapsed) / window_);
}

std::chrono::milliseconds RateMeter::Wait(std::chrono::milliseconds now) const {
  const std::int64_t elapsed = std::max<std::int64_t>(0, (now - last_).count());
  if (LevelAfter(elapsed) >= threshold_) return std::chrono::milliseconds(0);
  // The smallest gap whose average reaches the threshold.
  const std::int64_t needed = threshold_ * window_ - (window_ - 1) * level_;
  return std::chrono::milliseconds(std::max<std::int64_t>(1, needed - elapsed));
}

void RateMeter::Sent(std::chrono::milliseconds now) {
  const std::int64_t elapsed = std::max<std::int64_t>(0, (now - last_).count());
  level_ = LevelAfter(elapsed);
  last_ = now;
}

}  // namespace tolvane::signon
