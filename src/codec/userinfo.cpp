#include "codec/userinfo.hpp"

namespace tolvane::codec {

namespace {

// Reads big-endian from the first size bytes: 01 02 with size 2 gives 258. A shorter value counts
// as absent.
std::optional<std::uint32_t> Number(const TlvChain& tlvs, std::uint16_t type, std::size_t size) {
  auto v = tlvs.Find(type);
  if (!v || v->size() < size) return std::nullopt;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < size; ++i) n = (n << 8) | static_cast<unsigned char>((*v)[i]);
  return n;
}

}  // namespace

std::optional<std::uint16_t> UserInfo::UserClass() const {
  auto n = Number(tlvs, kTlvUserClass, 2);
  if (!n) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

std::optional<std::uint16_t> UserInfo::IdleMinutes() const {
  auto n = Number(tlvs, kTlvIdleMinutes, 2);
  if (!n) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

std::optional<std::uint32_t> UserInfo::SignonTime() const { return Number(tlvs, kTlvSignonTime, 4); }

std::optional<std::uint32_t> UserInfo::OnlineSeconds() const { return Number(tlvs, kTlvOnlineSeconds, 4); }

UserInfo ReadUserInfo(ByteReader& r) {
  UserInfo info;
  info.screenName = std::string(r.ByteLenString());
  info.warningLevel = r.U16();
  std::size_t count = r.U16();
  info.tlvs = TlvChain::Read(r, TlvRule::kStrict, count);
  return info;
}

}  // namespace tolvane::codec
