/*
 * Sends the proposals and cancels that go out over the main connection. A proposal gets a fresh
 * cookie, which is stored in the proposal table together with its capability bytes before the
 * packet is built and sent. A later cancel looks the cookie up there, so that its block names the
 * same capability as the proposal did. The packet layouts themselves come from the Build
 * functions.
 */
#include "rendezvous/proposals.hpp"

#include "codec/random.hpp"
#include "net/connection_table.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/listener.hpp"
#include "rendezvous/rendezvous_packets.hpp"

namespace tolvane::rendezvous {
namespace {

// The 2 is the FLAP channel for SNAC data, separate from the ICBM channel 2 written inside the
// message.
void SendMain(const RendezvousContext& ctx, const std::string& snac) { ctx.net.SendPacket(net::kMainIndex, 2, snac); }

// A fresh cookie for a proposal, kept as LastMessageCookie and remembered
// with the proposal's capability.
std::string ProposalCookie(const RendezvousContext& ctx, std::string_view guid) {
  std::string cookie = codec::NewMessageCookie();
  ctx.props.lastMessageCookie = cookie;
  // Stored as 16 bytes rather than GUID text, because BuildCancel copies the value into its block
  // unchanged.
  ctx.proposals.Remember(cookie, CapabilityBytes(guid));
  return cookie;
}

}  // namespace

void SendGameRequest(const RendezvousContext& ctx, const std::string& userName, const std::string& gameName,
                     const std::string& gameUrl, const std::string& message) {
  const std::string cookie = ProposalCookie(ctx, kAddInsGuid);
  SendMain(ctx, BuildGameProposal(cookie, userName, gameName, gameUrl, message));
}

void SendVideoRequest(const RendezvousContext& ctx, const std::string& userName) {
  const std::string cookie = ProposalCookie(ctx, kLiveVideoGuid);
  SendMain(ctx, BuildVideoProposal(cookie, userName));
}

void SendTalkRequest(const RendezvousContext& ctx, const std::string& userName) {
  const std::string cookie = ProposalCookie(ctx, kTalkGuid);
  SendMain(ctx, BuildTalkProposal(cookie, userName, ctx.settings.talkAddress));
}

// Joining the room too is the facade's part (it owns the chat context).
void SendChatInvite(const RendezvousContext& ctx, const std::string& userName, const std::string& message,
                    const std::string& roomName, int roomExchange, bool) {
  const std::string cookie = ProposalCookie(ctx, kChatGuid);
  SendMain(ctx, BuildChatInvitation(cookie, userName, message, roomName, roomExchange));
}

void SendBuddyList(const RendezvousContext& ctx, const std::string& userName, const std::string& group,
                   const std::vector<std::string>& buddies) {
  // Does not go through ProposalCookie, so LastMessageCookie keeps its earlier value, while the
  // cookie is still remembered for a cancel.
  const std::string cookie = codec::NewMessageCookie();
  ctx.proposals.Remember(cookie, CapabilityBytes(kSendBuddyListGuid));
  SendMain(ctx, BuildBuddyListSending(cookie, userName, group, buddies));
}

void GetFileRequest(const RendezvousContext& ctx, const std::string& userName) {
  const std::string cookie = ProposalCookie(ctx, kFileSharingGuid);
  SendMain(ctx, BuildGetFileProposal(cookie, userName, PickPort()));
}

void CancelReq(const RendezvousContext& ctx, const std::string& requestId, const std::string& userName) {
  // An empty result means the cookie is not in the table, for instance because 64 newer proposals
  // have pushed it out.
  std::string capability = ctx.proposals.CapabilityOf(requestId);
  if (capability.empty()) capability = CapabilityBytes(kDirectImGuid);
  SendMain(ctx, BuildCancel(requestId, userName, capability));
}

}  // namespace tolvane::rendezvous
