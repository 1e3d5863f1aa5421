// 02,06: the user info block (its TLV 0x000D lists the capabilities), then
// the location TLVs (profile 0x0002, away message 0x0004, and the
// capabilities the user published with the location information, 0x0005).
// In the Utf8 text mode the profile and the away message are decoded by the
// charsets their type texts (0x0001, 0x0003) name.
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "core/text_mode.hpp"
#include "messaging/online_time.hpp"
#include "messaging/handlers.hpp"
#include "messaging/messaging_packets.hpp"
#include "rendezvous/capabilities.hpp"

#include <chrono>

namespace tolvane::messaging {
namespace {

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void OnUserInformation(const ReportContext& ctx, int, const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  const codec::UserInfo user = codec::ReadUserInfo(r);
  const codec::TlvChain location = codec::TlvChain::Read(r.Rest(), codec::TlvRule::kLenient);

  // The user block's list when it has one, else the published one.
  auto capabilities = user.tlvs.Find(codec::kTlvCapabilities);
  if (!capabilities || capabilities->empty()) capabilities = location.Find(kTlvLocationCapabilities);
  const std::string capabilityText = capabilities ? rendezvous::CapabilityListText(*capabilities) : std::string();

  const auto text = [&](std::uint16_t type, std::uint16_t value) {
    const codec::TextCharset charset = codec::CharsetFromTypeText(location.Find(type).value_or(""));
    return core::IncomingText(ctx.settings.textEncoding, location.Find(value).value_or(""), charset);
  };
  ctx.events->IncomingProfile(user.screenName, text(kTlvProfileType, kTlvProfile),
                              text(kTlvAwayType, kTlvAwayMessage), OnlineTime(user, NowSeconds()));
  if (!capabilityText.empty()) ctx.events->IncomingCapabilities(user.screenName, capabilityText);
}

}  // namespace tolvane::messaging
