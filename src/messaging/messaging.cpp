#include "messaging/messaging.hpp"

#include "codec/random.hpp"
#include "core/text_mode.hpp"
#include "messaging/messaging_packets.hpp"
#include "net/connection_table.hpp"

namespace tolvane::messaging {
namespace {
void SendOnMain(const MessagingContext& ctx, const std::string& snac) { ctx.net.SendPacket(net::kMainIndex, 2, snac); }

codec::EncodedText Outgoing(const MessagingContext& ctx, const std::string& text, std::string_view what) {
  return core::OutgoingText(ctx.settings.textEncoding, text, what);
}
}  // namespace

void SendICBMMessage(const MessagingContext& ctx, const std::string& userName, const std::string& message) {
  const codec::EncodedText text = Outgoing(ctx, message, "message");
  SendOnMain(ctx, BuildInstantMessage(codec::NewMessageCookie(), userName, text.bytes, text.charset));
}

void SendAIMExpression(const MessagingContext& ctx, const std::string& userName, const std::string& expression,
                       const std::string& message) {
  const codec::EncodedText text = Outgoing(ctx, message, "message");
  SendOnMain(ctx, BuildAimExpression(codec::NewMessageCookie(), userName, expression, text.bytes, text.charset));
}

void GetProfile(const MessagingContext& ctx, const std::string& userName, int requestType) {
  SendOnMain(ctx, BuildUserInfoRequest(userName, requestType));
}

void GetFullInfo(const MessagingContext& ctx, const std::string& userName) { GetProfile(ctx, userName, 5); }

void WarnUser(const MessagingContext& ctx, const std::string& userName, bool anonymous) {
  SendOnMain(ctx, BuildWarning(userName, anonymous));
}

void SetIdle(const MessagingContext& ctx, std::int32_t minutes) { SendOnMain(ctx, BuildIdle(minutes)); }

void SetTyping(const MessagingContext& ctx, const std::string& userName, int status) {
  SendOnMain(ctx, BuildTyping(userName, status));
}

void SetAway(const MessagingContext& ctx, const std::string& message) {
  const codec::EncodedText text = Outgoing(ctx, message, "away message");
  SendOnMain(ctx, BuildAway(text.bytes, text.charset));
}

void ReturnFromAway(const MessagingContext& ctx) { SetAway(ctx, ""); }

void SetProfile(const MessagingContext& ctx, const std::string& profile) {
  const codec::EncodedText text = Outgoing(ctx, profile, "profile");
  SendOnMain(ctx, BuildProfile(text.bytes, ctx.props.secureId, text.charset));
}

void SetGhostStatus(const MessagingContext& ctx, bool ghost) { SendOnMain(ctx, BuildGhostStatus(ghost)); }

}  // namespace tolvane::messaging
