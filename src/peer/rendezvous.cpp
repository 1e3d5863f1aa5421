/*
 * Turns the host's requests into channel-2 messages on the main connection. A proposal draws a
 * fresh cookie, has its packet built around it and is then sent; apart from direct IM, the cookie
 * is also stored here with the capability it was sent under. CancelReq depends on that record,
 * because all it receives is the cookie. Direct-IM proposals, acceptances and rejections are
 * handed on to the direct-IM code.
 */
#include "peer/rendezvous.hpp"

#include "codec/random.hpp"
#include "net/connection_table.hpp"
#include "peer/capabilities.hpp"
#include "peer/direct_im.hpp"
#include "peer/listener.hpp"
#include "peer/rendezvous_packets.hpp"

namespace tolvane::peer {
namespace {

void SendMain(const PeerContext& ctx, const std::string& snac) { ctx.net.SendPacket(net::kMainIndex, 2, snac); }

// A fresh cookie for a proposal, kept as LastMessageCookie and remembered
// with the proposal's capability.
std::string ProposalCookie(const PeerContext& ctx, std::string_view guid) {
  std::string cookie = codec::NewMessageCookie();
  ctx.props.lastMessageCookie = cookie;
  ctx.peers.RememberProposal(cookie, CapabilityBytes(guid));
  return cookie;
}

}  // namespace

// Records no capability itself. CancelReq still names the right one for this cookie, since it
// falls back to direct IM when the table has no record.
void SendDirectIMRequest(const PeerContext& ctx, const std::string& userName, const std::string& ip) {
  std::string cookie = codec::NewMessageCookie();
  ctx.props.lastMessageCookie = cookie;
  ProposeDirectIM(ctx, userName, ip, cookie);
}

void SendGameRequest(const PeerContext& ctx, const std::string& userName, const std::string& gameName,
                     const std::string& gameUrl, const std::string& message) {
  const std::string cookie = ProposalCookie(ctx, kAddInsGuid);
  SendMain(ctx, BuildGameProposal(cookie, userName, gameName, gameUrl, message));
}

void SendVideoRequest(const PeerContext& ctx, const std::string& userName) {
  const std::string cookie = ProposalCookie(ctx, kLiveVideoGuid);
  SendMain(ctx, BuildVideoProposal(cookie, userName));
}

void SendTalkRequest(const PeerContext& ctx, const std::string& userName) {
  const std::string cookie = ProposalCookie(ctx, kTalkGuid);
  SendMain(ctx, BuildTalkProposal(cookie, userName, ctx.settings.talkAddress));
}

// Joining the room too is the facade's part (it owns the chat context).
void SendChatInvite(const PeerContext& ctx, const std::string& userName, const std::string& message,
                    const std::string& roomName, int roomExchange, bool) {
  const std::string cookie = ProposalCookie(ctx, kChatGuid);
  SendMain(ctx, BuildChatInvitation(cookie, userName, message, roomName, roomExchange));
}

void SendBuddyList(const PeerContext& ctx, const std::string& userName, const std::string& group,
                   const std::vector<std::string>& buddies) {
  // Does not go through ProposalCookie, so LastMessageCookie keeps the value of the proposal
  // before. The capability is remembered all the same, which lets a cancel find it.
  const std::string cookie = codec::NewMessageCookie();
  ctx.peers.RememberProposal(cookie, CapabilityBytes(kSendBuddyListGuid));
  SendMain(ctx, BuildBuddyListSending(cookie, userName, group, buddies));
}

void GetFileRequest(const PeerContext& ctx, const std::string& userName) {
  const std::string cookie = ProposalCookie(ctx, kFileSharingGuid);
  SendMain(ctx, BuildGetFileProposal(cookie, userName, PickPort()));
}


void CancelReq(const PeerContext& ctx, const std::string& requestId, const std::string& userName) {
  std::string capability = ctx.peers.CapabilityOf(requestId);
  // Reached for a cookie that was not remembered, or that 64 later proposals have pushed out of
  // the table.
  if (capability.empty()) capability = CapabilityBytes(kDirectImGuid);
  SendMain(ctx, BuildCancel(requestId, userName, capability));
  // Called for every capability, not just direct IM. It comes after the send, so if BuildCancel
  // throws, for example on a name over 255 bytes, the direct-IM state is left as it was.
  ForgetDirectIMProposal(ctx, requestId);
}

void AcceptDC(const PeerContext& ctx, const std::string& userName) { AcceptDirectIM(ctx, userName); }

void RejectDC(const PeerContext& ctx, const std::string& userName) { RejectDirectIM(ctx, userName); }

}  // namespace tolvane::peer
