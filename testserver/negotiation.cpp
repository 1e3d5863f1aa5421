/*
 * Answers the version and rate requests of connection set-up from constant tables of families,
 * rate classes and rated SNACs. HandleNegotiation picks the reply, and the body builders look up
 * the tables and serialize them. The rate reply joins the tables: class records come first, then
 * the SNACs of each class, found by running every family's subtypes through RateClassOf.
 */
#include "testserver/negotiation.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "testserver/world.hpp"

#include <algorithm>
#include <array>

namespace tolvane::testserver {

namespace {

struct FamilySpan {
  std::uint16_t family;
  std::uint16_t lastSubtype;
  std::uint16_t version;
};

// Every family the service knows, with the highest subtype rated and the
// version it speaks.
constexpr std::array<FamilySpan, 15> kFamilies{{
    {codec::family::kGeneric, 0x0023, 0x0004},
    {codec::family::kLocation, 0x0015, 0x0001},
    {codec::family::kBuddy, 0x000C, 0x0001},
    {codec::family::kIcbm, 0x0014, 0x0001},
    {codec::family::kInvitation, 0x0002, 0x0001},
    {codec::family::kAdmin, 0x0009, 0x0001},
    {codec::family::kPopup, 0x0002, 0x0001},
    {codec::family::kPrivacy, 0x000B, 0x0001},
    {codec::family::kUserLookup, 0x0003, 0x0001},
    {codec::family::kStats, 0x0002, 0x0001},
    {codec::family::kChatNav, 0x0009, 0x0001},
    {codec::family::kChat, 0x0010, 0x0001},
    {codec::family::kDirectory, 0x0005, 0x0001},
    {codec::family::kBart, 0x0007, 0x0001},
    {codec::family::kStoredList, 0x001C, 0x0004},
}};

using RateClass = RateParameters;

// Values follow the member order of RateParameters: id, window, clear, alert, limit, disconnect,
// max. The first entry must stay class 1, since RateClassParameters falls back to it.
constexpr std::array<RateClass, 5> kClasses{{
    {1, 0x50, 2500, 2000, 1500, 800, 6000},
    {2, 0x50, 3000, 2000, 1500, 1000, 6000},
    {3, 0x14, 5100, 5000, 4000, 3000, 6000},
    {4, 0x14, 5500, 5300, 4200, 3000, 8000},
    {5, 0x0A, 5500, 5300, 4200, 3000, 8000},
}};

std::uint16_t VersionOf(std::uint16_t family) {
  for (const FamilySpan& f : kFamilies) {
    if (f.family == family) return f.version;
  }
  return 0x0001;
}

// The SNACs of rate classes 2 to 5; every other SNAC is in class 1.
struct RatedSnac {
  codec::SnacId id;
  std::uint16_t classId;
};

constexpr std::array<RatedSnac, 15> kRated{{
    // Messages sent to other users.
    {snac::kSendMessage, 3},
    {snac::kWarnRequest, 3},
    {snac::kSendChatMessage, 3},
    // Typing notices and client errors: frequent, small.
    {snac::kTypingNotice, 2},
    {snac::kClientMessageError, 2},
    // Queries about other users.
    {snac::kUserInfoQuery, 4},
    {snac::kUserInfoQuery2, 4},
    {snac::kDirectoryInfoQuery, 4},
    {snac::kFindByEmail, 4},
    {snac::kDirectorySearch, 4},
    // Changes to the stored list and service requests.
    {snac::kStoredListAdd, 5},
    {snac::kStoredListUpdate, 5},
    {snac::kStoredListDelete, 5},
    {snac::kServiceRequest, 5},
    {snac::kCreateRoom, 5},
}};

}  // namespace

// An unknown id yields class 1 instead of failing. The reference points into the constant table,
// so it stays valid.
const RateParameters& RateClassParameters(std::uint16_t classId) {
  for (const RateClass& k : kClasses)
    if (k.id == classId) return k;
  return kClasses[0];
}

std::uint16_t RateClassOf(codec::SnacId id) {
  for (const RatedSnac& r : kRated) {
    if (r.id == id) return r.classId;
  }
  return 1;
}

// Works on a copy, leaving the table unscaled. Scale 0 counts as 1, which also avoids dividing by
// zero. Class 1 at scale 100 gets clear 25, alert 20, limit 15, disconnect 8 and max 60, while its
// window stays 0x50. At scale 1000, disconnect 800 / 1000 gives 0 and is raised to 1.
RateParameters ScaledRateClass(std::uint16_t classId, std::uint32_t scale) {
  RateParameters p = RateClassParameters(classId);
  if (scale <= 1) return p;
  for (std::uint32_t* v : {&p.clear, &p.alert, &p.limit, &p.disconnect, &p.max}) *v = std::max<std::uint32_t>(1, *v / scale);
  return p;
}

// A given current level is written as it is, so it must already be on the scaled range; the
// default is the scaled maximum.
std::string RateClassRecord(std::uint16_t classId, std::uint32_t scale, std::optional<std::uint32_t> current,
                            std::uint8_t state) {
  const RateParameters c = ScaledRateClass(classId, scale);
  std::string out = codec::IntToWord(c.id);
  for (std::uint32_t v : {c.window, c.clear, c.alert, c.limit, c.disconnect, current.value_or(c.max), c.max}) {
    out += codec::NumToDWord(v);
  }
  out += codec::NumToDWord(0);  // last time
  out += codec::Byte(state);
  return out;
}

namespace {

std::string BuildRateInfoBody(std::uint32_t scale) {
  std::string out = codec::IntToWord(static_cast<long long>(kClasses.size()));
  for (const RateClass& c : kClasses) out += RateClassRecord(c.id, scale);
  for (const RateClass& c : kClasses) {
    // Pairs are collected apart because their count has to be written before them.
    std::string pairs;
    std::size_t count = 0;
    for (const FamilySpan& f : kFamilies) {
      // A SNAC is listed only if its subtype is within its family's lastSubtype, so a new entry in
      // kRated may need that bound raised. The spans add up to 182 SNACs, each listed under
      // exactly one class.
      for (std::uint16_t s = 1; s <= f.lastSubtype; ++s) {
        if (RateClassOf({f.family, s}) != c.id) continue;
        pairs += codec::IntToWord(f.family) + codec::IntToWord(s);
        ++count;
      }
    }
    out += codec::IntToWord(c.id) + codec::IntToWord(static_cast<long long>(count)) + pairs;
  }
  return out;
}

}  // namespace

std::string RateInfoBody(std::uint32_t scale) {
  // The same for every connection: built once (unscaled).
  static const std::string unscaled = BuildRateInfoBody(1);
  // Scaled bodies are rebuilt on each call; only the unscaled one is kept.
  return scale <= 1 ? unscaled : BuildRateInfoBody(scale);
}

std::string FamilyListBody(const std::vector<std::uint16_t>& families) {
  std::string out;
  for (std::uint16_t f : families) out += codec::IntToWord(f);
  return out;
}

// Answers in the order of the request and skips families this connection doesn't carry. If it
// carries 0x0001, the request 00 01 00 03 gets 00 01 00 04, whatever version the client named.
std::string VersionsBody(std::string_view requestBody, const std::vector<std::uint16_t>& families) {
  std::string out;
  codec::ByteReader r(requestBody);
  // A pair needs four bytes, so a shorter tail is ignored and the reads stay within the body.
  while (r.Remaining() >= 4) {
    const std::uint16_t family = r.U16();
    r.U16();  // the client's version
    if (std::find(families.begin(), families.end(), family) == families.end()) continue;
    out += codec::IntToWord(family) + codec::IntToWord(VersionOf(family));
  }
  return out;
}

// False means nothing was sent and the SNAC is still the caller's to handle.
bool HandleNegotiation(SnacContext& c, const std::vector<std::uint16_t>& families) {
  const codec::SnacId id = c.snac.Id();
  if (id == snac::kVersions) {
    c.Reply(snac::kVersionsReply, VersionsBody(c.snac.body, families));
    return true;
  }
  if (id == snac::kRateRequest) {
    c.Reply(snac::kRateInfo, RateInfoBody(c.world.RateScale()));
    return true;
  }
  return id == snac::kRateAck;  // the client accepted its rate classes: nothing to say
}

}  // namespace tolvane::testserver
