#include "net/pacer.hpp"

#include <algorithm>

namespace tolvane::net {
namespace {

using std::chrono::milliseconds;

// The least gap after a SNAC that left the level at `level` for the next one
// to keep it at or above threshold: (level * (window - 1) + gap) / window
// >= threshold, in whole numbers.
std::int64_t LeastGap(std::int64_t level, std::int64_t window, std::int64_t threshold) {
  return std::max<std::int64_t>(0, threshold * window - (window - 1) * level);
}

std::int64_t Average(std::int64_t level, std::int64_t window, std::int64_t elapsed, std::int64_t max) {
  return std::min(max, (level * (window - 1) + elapsed) / window);
}

}  // namespace

std::uint32_t PacingFloor(const RateClassLevels& levels) {
  if (levels.limit >= levels.alert || levels.window <= 1) return levels.alert;
  const std::uint64_t limit = levels.limit, window = levels.window;
  // The least level from which one gap of nothing stays at the limit.
  const std::uint64_t zeroGap = (limit * window + window - 2) / (window - 1);
  const std::uint64_t quarter = limit + std::max<std::uint64_t>(1, (levels.alert - limit) / 4);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(levels.alert, std::max(zeroGap, quarter)));
}

std::int64_t Pacer::ClassState::Threshold() const {
  return static_cast<std::int64_t>(limited ? std::max(levels.clear, levels.alert) : PacingFloor(levels));
}

void Pacer::Load(ClassState& s, const RateClassLevels& levels, milliseconds now) {
  s.levels = levels;
  s.window = std::clamp<std::int64_t>(levels.window, 1, 65535);
  s.level = std::min(levels.current, levels.max);
  s.last = now;
}

void Pacer::SetClasses(std::span<const RateClassLevels> classes, std::span<const RateClassMember> members,
                       milliseconds now) {
  Clear();
  for (const RateClassLevels& c : classes) {
    if (classes_.size() >= kMaxPacedClasses) break;
    ClassState s;
    Load(s, c, now);
    classes_.push_back(s);
  }
  default_ = 0;
  for (std::size_t i = 0; i < classes_.size(); ++i) {
    if (classes_[i].levels.id == 1) {
      default_ = i;
      break;
    }
  }
  for (const RateClassMember& m : members) {
    if (members_.size() >= kMaxPacedMembers) break;
    for (std::size_t i = 0; i < classes_.size(); ++i) {
      if (classes_[i].levels.id != m.classId) continue;
      members_.push_back({m.command.Key(), static_cast<std::uint16_t>(i)});
      break;
    }
  }
  // The first pair that names a command decides its class.
  std::stable_sort(members_.begin(), members_.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  members_.erase(std::unique(members_.begin(), members_.end(), [](const Member& a, const Member& b) { return a.key == b.key; }),
                 members_.end());
  members_.shrink_to_fit();
}

void Pacer::Clear() noexcept {
  classes_.clear();
  members_.clear();
  default_ = 0;
}

void Pacer::Update(RateNotice code, const RateClassLevels& levels, milliseconds now) {
  auto it = std::find_if(classes_.begin(), classes_.end(),
                         [&](const ClassState& s) { return s.levels.id == levels.id; });
  if (it == classes_.end()) {
    if (classes_.size() >= kMaxPacedClasses) return;
    classes_.emplace_back();
    it = classes_.end() - 1;
  }
  Load(*it, levels, now);
  if (code == RateNotice::Limited) it->limited = true;
  if (code == RateNotice::Clear) it->limited = false;
}

const Pacer::ClassState* Pacer::StateOf(codec::SnacId command) const {
  if (classes_.empty()) return nullptr;
  const std::uint32_t key = command.Key();
  const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                   [](const Member& m, std::uint32_t k) { return m.key < k; });
  return &classes_[it == members_.end() || it->key != key ? default_ : it->position];
}

milliseconds Pacer::WaitFor(codec::SnacId command, milliseconds now) const {
  const ClassState* s = StateOf(command);
  if (s == nullptr) return milliseconds(0);
  const std::int64_t elapsed = std::max<std::int64_t>(0, (now - s->last).count());
  const std::int64_t threshold = s->Threshold();
  // A threshold above the maximum is never reached: the SNAC waits for as
  // little as the level allows to grow, at the maximum itself.
  const std::int64_t target = std::min<std::int64_t>(threshold, s->levels.max);
  return milliseconds(std::max<std::int64_t>(0, LeastGap(s->level, s->window, target) - elapsed));
}

void Pacer::Sent(codec::SnacId command, milliseconds now) {
  const ClassState* found = StateOf(command);
  if (found == nullptr) return;
  ClassState& s = classes_[static_cast<std::size_t>(found - classes_.data())];
  const std::int64_t elapsed = std::max<std::int64_t>(0, (now - s.last).count());
  s.level = Average(s.level, s.window, elapsed, s.levels.max);
  s.last = now;
}

std::optional<std::uint16_t> Pacer::ClassOf(codec::SnacId command) const {
  const ClassState* s = StateOf(command);
  if (s == nullptr) return std::nullopt;
  return s->levels.id;
}

std::optional<std::int64_t> Pacer::LevelOf(std::uint16_t classId) const {
  for (const ClassState& s : classes_)
    if (s.levels.id == classId) return s.level;
  return std::nullopt;
}

bool Pacer::IsLimited(std::uint16_t classId) const {
  for (const ClassState& s : classes_)
    if (s.levels.id == classId) return s.limited;
  return false;
}

std::optional<milliseconds> LeastBurstTime(const RateClassLevels& levels, std::size_t n, std::uint32_t threshold) {
  if (threshold > levels.max) return std::nullopt;
  const std::int64_t window = std::clamp<std::int64_t>(levels.window, 1, 65535);
  const std::int64_t max = levels.max;
  std::int64_t level = std::min(levels.current, levels.max);
  std::int64_t time = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t gap = LeastGap(level, window, threshold);
    time += gap;
    level = Average(level, window, gap, max);
  }
  return milliseconds(time);
}

}  // namespace tolvane::net
