// BOS family 0x0002: location rights, the user's own information (profile,
// away message, capabilities) and queries about other users.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

namespace tolvane::testserver {

namespace {

constexpr std::uint16_t kErrorNotOnline = 0x0004;

// The flags of 02,15, as the real server reads them: 0x01 the profile,
// 0x02 the away message, 0x04 the capabilities.  The capabilities travel in
// the user info block (TLV 0x000D), so 0x04 adds nothing after it.
constexpr std::uint32_t kWantProfile = 0x00000001;
constexpr std::uint32_t kWantAway = 0x00000002;
constexpr std::uint32_t kWantCapabilities = 0x00000004;

// What 02,03 allows: the server keeps no more capabilities than that.
constexpr std::size_t kMostCapabilities = 0x0020;
constexpr std::size_t kCapabilitySize = 16;

void Rights(SnacContext& c) {
  std::string body = codec::MakeTLV(0x0001, codec::IntToWord(0x0400));  // longest profile
  body += codec::MakeTLV(0x0002, codec::IntToWord(kMostCapabilities));  // most capabilities
  body += codec::MakeTLV(0x0003, codec::IntToWord(0x000A));
  body += codec::MakeTLV(0x0004, codec::IntToWord(0x1000));
  body += codec::MakeTLV(0x0005, codec::IntToWord(0x0080));
  c.Reply(snac::kLocationRights, body);
}

void SetInfo(SnacContext& c) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(c.snac.body, codec::TlvRule::kLenient);
  Session& s = *c.session;
  bool changed = false;
  auto take = [&](std::uint16_t type, std::string& field, std::size_t longest = std::string_view::npos) {
    if (auto v = tlvs.Find(type)) {
      const std::string_view value = v->substr(0, longest);
      if (field != value) changed = true;
      field = std::string(value);
    }
  };
  take(0x0001, s.profileMime);
  take(0x0002, s.profile);
  take(0x0003, s.awayMime);
  take(0x0004, s.away);
  // Capabilities beyond the rights would only grow the user's info block,
  // up to where it fits in no SNAC (his arrival, messages and departure
  // could not be sent): the first ones are kept.
  take(0x0005, s.capabilities, kMostCapabilities * kCapabilitySize);
  if (changed && s.ready) c.world.AnnounceChange(s);
}

// 02,06: the user info block, then what the flags asked for; the older
// query also gets the capabilities again as TLV 0x0005.
void Answer(SnacContext& c, std::string_view name, std::uint32_t flags, bool capabilityTlv) {
  Session* target = c.world.FindOnline(name);
  if (target == nullptr || !c.world.CanSee(*c.session, *target)) {
    c.ReplyError(kErrorNotOnline);
    return;
  }
  std::string body = c.world.UserInfoBlock(*target);
  if ((flags & kWantProfile) != 0 && !target->profile.empty()) {
    body += codec::MakeTLV(0x0001, target->profileMime);
    body += codec::MakeTLV(0x0002, target->profile);
  }
  if ((flags & kWantAway) != 0 && target->Away()) {
    body += codec::MakeTLV(0x0003, target->awayMime);
    body += codec::MakeTLV(0x0004, target->away);
  }
  if (capabilityTlv && (flags & kWantCapabilities) != 0 && !target->capabilities.empty()) {
    body += codec::MakeTLV(0x0005, target->capabilities);
  }
  c.Reply(snac::kUserInfo, body);
}

void Query(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::uint32_t flags = r.U32();
  const std::string_view name = r.ByteLenString();
  Answer(c, name, flags, false);
}

// The older query: one type word instead of flags (1 profile, 3 away
// message, 4 capabilities).
void OldQuery(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::uint16_t type = r.U16();
  const std::string_view name = r.ByteLenString();
  const std::uint32_t flags = type == 1 ? kWantProfile
                              : type == 3 ? kWantAway
                              : type == 4 ? kWantCapabilities
                                          : 0;
  Answer(c, name, flags, true);
}

}  // namespace

void RegisterLocationHandlers(Registry& registry) {
  registry.OnBos(snac::kLocationRightsRequest, Rights);
  registry.OnBos(snac::kSetUserInfo, SetInfo);
  registry.OnBos(snac::kUserInfoQuery2, Query);
  registry.OnBos(snac::kUserInfoQuery, OldQuery);
}

}  // namespace tolvane::testserver
