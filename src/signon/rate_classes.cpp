/*
 * Turns the rate bodies of a connection into pacing. PaceByRates parses a 01,07 and hands classes
 * and members to SetRateClasses through PaceBy; UpdatePacing parses a 01,0A and hands one class to
 * UpdateRateClass. Both rely on ReadClass for the record layout. These two entry points catch the
 * std::out_of_range of a short body, so the set-up goes on, while the parse functions let it
 * through.
 */
#include "signon/rate_classes.hpp"

#include "codec/reader.hpp"

#include <algorithm>
#include <stdexcept>

namespace tolvane::signon {
namespace {

// The fields ReadClass takes: a 2-byte id, seven 4-byte levels, a 4-byte last time and a 1-byte
// state, 2 + 28 + 4 + 1 = 35.
constexpr std::size_t kClassRecordSize = 35;

// tailOptional: the last time and the state may be missing (a 01,0A of an
// older server).
RateClass ReadClass(codec::ByteReader& r, bool tailOptional = false) {
  RateClass c;
  c.id = r.U16();
  c.window = r.U32();
  c.clear = r.U32();
  c.alert = r.U32();
  c.limit = r.U32();
  c.disconnect = r.U32();
  c.current = r.U32();
  c.max = r.U32();
  // The tail is 4 + 1 bytes; with fewer left, both fields keep their zero defaults.
  if (tailOptional && r.Remaining() < 5) return c;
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
    // The first pair that names the command decides; later pairs are not tried when its class is
    // not in the list.
    return std::nullopt;
  }
  return std::nullopt;
}

RateInformation ParseRateInformation(std::string_view body) {
  codec::ByteReader r(body);
  RateInformation info;
  const std::uint16_t count = r.U16();
  // Tested before any record is read: a count of 2 needs 70 bytes.
  if (static_cast<std::size_t>(count) * kClassRecordSize > r.Remaining())
    throw std::out_of_range("rate information: fewer classes than counted");
  for (std::uint16_t i = 0; i < count; ++i) {
    // Records beyond kMaxRateClasses are still read, because the pairs start only after the last
    // one.
    RateClass c = ReadClass(r);
    if (info.classes.size() < kMaxRateClasses) info.classes.push_back(c);
  }
  while (r.Remaining() >= 4 && info.members.size() < kMaxRateMembers) {
    const std::uint16_t classId = r.U16();
    const std::uint16_t pairs = r.U16();
    // The pair count is not trusted: a group that claims 10 pairs with 12 bytes left yields 3.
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

RateNoticeBody ParseRateNotice(std::string_view body) {
  codec::ByteReader r(body);
  RateNoticeBody notice;
  notice.code = r.U16();
  notice.levels = ReadClass(r, /*tailOptional=*/true);
  return notice;
}

// The conversion to the base type drops lastTime and state, which the pacer does not take.
net::RateClassLevels PacingLevels(const RateClass& c) { return c; }

void PaceByRates(net::Connections& net, int index, std::string_view body) {
  try {
    PaceBy(net, index, ParseRateInformation(body));
  } catch (const std::out_of_range& e) {
    net.Report(index, "frame", std::string("rate classes unread, the connection is not paced: ") + e.what());
  }
}

void UpdatePacing(net::Connections& net, int index, std::string_view body) {
  RateNoticeBody notice;
  try {
    notice = ParseRateNotice(body);
  } catch (const std::out_of_range&) {
    return;  // a code without its class: nothing to pace by
  }
  // Keeps the cast below to the four notice codes.
  if (notice.code < 1 || notice.code > 4) return;
  net.UpdateRateClass(index, static_cast<net::RateNotice>(notice.code), PacingLevels(notice.levels));
}

void PaceBy(net::Connections& net, int index, const RateInformation& info) {
  std::vector<net::RateClassLevels> classes;
  classes.reserve(info.classes.size());
  for (const RateClass& c : info.classes) classes.push_back(PacingLevels(c));
  net.SetRateClasses(index, classes, info.members);
}

}  // namespace tolvane::signon
