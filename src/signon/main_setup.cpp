// The main service connection from the server's first SNAC to LoggedIn.
#include "codec/charset.hpp"
#include "codec/reader.hpp"
#include "messaging/messaging_packets.hpp"
#include "signon/handlers.hpp"
#include "signon/rate_classes.hpp"
#include "signon/setup_packets.hpp"

namespace tolvane::signon {
namespace {
// The set-up is never held: it is what a held main connection waits for.
void Send(const SignonContext& ctx, int index, const std::string& snac) { ctx.net.SendSetupPacket(index, 2, snac); }

// The profile of the settings in the text mode; one that is not UTF-8 in
// the Utf8 mode goes as it is (labelled ASCII), since the sign-on has no
// caller to refuse it to.
std::string DefaultProfile(const SignonContext& ctx) {
  const std::string& profile = ctx.settings.defaultProfile;
  if (ctx.settings.textEncoding == TextEncoding::Utf8 && codec::IsValidUtf8(profile)) {
    const codec::EncodedText text = codec::EncodeText(profile);
    return messaging::BuildProfile(text.bytes, ctx.props.secureId, text.charset);
  }
  return messaging::BuildProfile(profile, ctx.props.secureId);
}
}  // namespace

void OnMainServerReady(const SignonContext& ctx, int index, const codec::SnacView&) {
  Send(ctx, index, BuildMainFamilyVersions());
}

void OnMainRateInformation(const SignonContext& ctx, int index, const codec::SnacView& snac) {
  PaceByRates(ctx.net, index, snac.body);
  Send(ctx, index, BuildRateAcknowledgement());
  Send(ctx, index, BuildOwnInformationRequest());
  Send(ctx, index, BuildListRightsRequest());
  Send(ctx, index, BuildListRequest());
  Send(ctx, index, BuildRightsRequest(0x0002));
  Send(ctx, index, BuildRightsRequest(0x0003));
  Send(ctx, index, BuildMessageParametersRequest());
  Send(ctx, index, BuildRightsRequest(0x0009));
}

void OnLocationRights(const SignonContext& ctx, int index, const codec::SnacView&) {
  Send(ctx, index, BuildMessageParameters());
  Send(ctx, index, DefaultProfile(ctx));
  Send(ctx, index, BuildOwnNameQuery(ctx.signon.OwnScreenName()));
  if (ctx.props.ghost) Send(ctx, index, messaging::BuildGhostStatus(true));
  Send(ctx, index, BuildMainClientReady());
  const std::string name = ctx.signon.OwnScreenName();
  ctx.props.loggedIn = true;
  ctx.events->LoggedIn(name);
}

void OnRateChange(const SignonContext& ctx, int index, const codec::SnacView& snac) {
  // The notice starts with its message code (1 parameters changed, 2 warning,
  // 3 limited, 4 limit cleared); the rate class and its parameters follow.
  codec::ByteReader r(snac.body);
  const std::uint16_t code = r.U16();
  UpdatePacing(ctx.net, index, snac.body);
  switch (code & 0xFF) {
    case 2:
      ctx.events->RateLimitChange(1, true);
      break;
    case 3:
      ctx.events->RateLimitChange(2, false);
      break;
    case 4:
      ctx.events->RateLimitChange(3, false);
      break;
    default:
      break;
  }
}

void OnWarningLevel(const SignonContext& ctx, int, const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  // The division drops the remainder: 255 is reported as 25, and 9 as 0.
  ctx.events->IncomingWarning(static_cast<std::int32_t>(r.U16() / 10));
}

}  // namespace tolvane::signon
