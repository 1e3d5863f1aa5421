/*
 * Builds outgoing rendezvous SNACs as byte strings, from the inside out. A feature's builder first
 * joins its inner TLVs in a fixed order, then Proposal adds the capability and the settings shared
 * by proposals, and BuildRendezvous wraps the result in a block, a TLV and the SNAC header.
 * Acceptances and cancels call BuildRendezvous directly, because they differ in type and ask for
 * no acknowledgement. The refusal is a different SNAC with a layout of its own.
 */
#include "rendezvous/rendezvous_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/rendezvous_block.hpp"

namespace tolvane::rendezvous {
namespace {

// Every proposal starts its block with these two: 0x000A = 00 01, 0x000F empty.
std::string ProposalStart() { return codec::MakeTLV(0x000A, codec::HexToBin("00 01")) + codec::MakeTLV(0x000F, {}); }

// The message goes last, behind its language and character set.
std::string LanguageTlvs(std::string_view message) {
  return codec::MakeTLV(0x000E, "en") + codec::MakeTLV(0x000D, "us-ascii") + codec::MakeTLV(0x000C, message);
}

std::string Proposal(std::string_view cookie, std::string_view recipient, std::string_view guid,
                     const std::string& tlvs, std::uint32_t requestId = 0) {
  // RendezvousOut holds views, so the strings behind them have to live until BuildRendezvous
  // returns; this local and the parameters do.
  const std::string capability = CapabilityBytes(guid);
  return BuildRendezvous({cookie, recipient, kProposal, capability, tlvs, true, requestId});
}

}  // namespace

// The block starts with the same 26 bytes that ParseRendezvousBlock reads: type, cookie,
// capability. Cookie and capability are written without a length, so a cookie that is not 8 bytes
// or a capability that is not 16 would shift everything behind it.
std::string BuildRendezvous(const RendezvousOut& m) {
  std::string block = codec::IntToWord(m.type);
  block += m.cookie;
  block += m.capability;
  block += m.innerTlvs;
  std::string s = codec::SnacHeader(codec::snac::kSendMessage, 0, m.requestId);
  s += m.cookie;
  s += codec::IntToWord(2);
  s += codec::PrefixByteLen(m.recipient);
  s += codec::MakeTLV(0x0005, block);
  if (m.ackRequest) s += codec::MakeTLV(0x0003, {});
  return s;
}

// Cookie, channel word and length-prefixed name stand in the order in which ParseRefusal reads
// them.
std::string BuildRendezvousRefusal(std::string_view cookie, std::string_view proposer, std::uint16_t code) {
  std::string s = codec::SnacHeader(codec::snac::kClientMessageError, 0, 0);
  s += cookie;
  s += codec::IntToWord(2);
  s += codec::PrefixByteLen(proposer);
  s += codec::IntToWord(3);
  s += codec::IntToWord(2);
  s += codec::IntToWord(code);
  return s;
}

std::string BuildDirectImProposal(std::string_view cookie, std::string_view recipient, std::string_view ip,
                                  int port) {
  // These are the inner TLVs that ProposedAddress and Port read on the receiving side.
  const std::string tlvs = ProposalStart() + codec::MakeTLV(0x0003, codec::IPToBin(ip)) +
                           codec::MakeTLV(0x0005, codec::IntToWord(port));
  return Proposal(cookie, recipient, kDirectImGuid, tlvs);
}

std::string BuildDirectImAcceptance(std::string_view cookie, std::string_view recipient) {
  const std::string capability = CapabilityBytes(kDirectImGuid);
  // No inner TLVs, so the block is exactly its 26-byte head.
  return BuildRendezvous({cookie, recipient, kAccept, capability, {}, false, 0});
}

std::string BuildCancel(std::string_view cookie, std::string_view recipient, std::string_view capability) {
  const std::string tlvs = codec::MakeTLV(0x000B, codec::HexToBin("00 01"));
  // Takes the capability as bytes, not GUID text, so the caller can pass on what the proposal
  // table returned.
  return BuildRendezvous({cookie, recipient, kCancel, capability, tlvs, false, kCancelRequestId});
}

std::string BuildGetFileProposal(std::string_view cookie, std::string_view recipient, int port) {
  const std::string extension = codec::HexToBin("F4 5B 27 11 00 09 00 12 00 02 00 00 00 01 00 27 12 00 08") + "us-ascii";
  // The port is the one inner value that varies here; the others are fixed bytes.
  const std::string tlvs = ProposalStart() + codec::MakeTLV(0x0002, codec::HexToBin("7F 00 00 01")) +
                           codec::MakeTLV(0x0016, codec::HexToBin("80 FF FF FE")) +
                           codec::MakeTLV(0x0003, codec::HexToBin("7F 00 00 01")) +
                           codec::MakeTLV(0x0005, codec::IntToWord(port)) + codec::MakeTLV(0x0017, extension);
  return Proposal(cookie, recipient, kFileSharingGuid, tlvs);
}

std::string BuildTalkProposal(std::string_view cookie, std::string_view recipient, std::string_view ip) {
  // Carries no port TLV, so RendezvousBlock::Port would give 0 for this proposal.
  const std::string tlvs = ProposalStart() + codec::MakeTLV(0x0003, codec::IPToBin(ip)) +
                           codec::MakeTLV(0x2711, codec::HexToBin("00 00 00 01"));
  return Proposal(cookie, recipient, kTalkGuid, tlvs);
}

std::string BuildVideoProposal(std::string_view cookie, std::string_view recipient) {
  const std::string tlvs = ProposalStart() + codec::MakeTLV(0x0003, codec::HexToBin("7F 00 00 01"));
  return Proposal(cookie, recipient, kLiveVideoGuid, tlvs);
}

std::string BuildGameProposal(std::string_view cookie, std::string_view recipient, std::string_view gameName,
                              std::string_view gameUrl, std::string_view message) {
  // Four zero bytes go in front of the message inside TLV 0x000C. The count constructor is used
  // because a literal of zero bytes would be taken as an empty string.
  std::string text(4, '\0');
  text += message;
  std::string descriptor = codec::HexToBin("00 00 01 00 05 07 4C 7F 11 D1 82 22 44 45 53 54 00 00 00 09 00");
  // The name has a one-byte length in front, which leaves room for at most 255 bytes.
  descriptor += codec::PrefixByteLen(gameName);
  descriptor += std::string(5, '\0');
  const std::string tlvs = ProposalStart() + LanguageTlvs(text) + codec::MakeTLV(0x0007, gameUrl) +
                           codec::MakeTLV(0x2711, descriptor);
  return Proposal(cookie, recipient, kAddInsGuid, tlvs);
}

std::string BuildChatInvitation(std::string_view cookie, std::string_view recipient, std::string_view message,
                                std::string_view roomName, int roomExchange) {
  // Exchange 4 and a room named Lobby make the URI end in 10-4-Lobby. The room name is appended as
  // given, without escaping.
  std::string uri = "!aol://2719:10-" + std::to_string(roomExchange) + "-";
  uri += roomName;
  const std::string descriptor = codec::IntToWord(4) + codec::PrefixByteLen(uri) + codec::IntToWord(0);
  const std::string tlvs = ProposalStart() + LanguageTlvs(message) + codec::MakeTLV(0x2711, descriptor);
  return Proposal(cookie, recipient, kChatGuid, tlvs, kInviteRequestId);
}

std::string BuildBuddyListSending(std::string_view cookie, std::string_view recipient, std::string_view group,
                                  const std::vector<std::string>& buddies) {
  std::string descriptor = codec::PrefixWordLen(group);
  // An empty list is handled apart because size() is unsigned and 0 - 1 would wrap to a huge
  // number. Elements "", "ann" and "bob" write the count 2 and then two names, since the empty
  // element 0 is skipped below.
  descriptor += codec::IntToWord(buddies.empty() ? 0 : static_cast<long long>(buddies.size() - 1));
  for (const std::string& b : buddies)
    if (!b.empty()) descriptor += codec::PrefixWordLen(b);
  const std::string tlvs = ProposalStart() + codec::MakeTLV(0x2711, descriptor);
  return Proposal(cookie, recipient, kSendBuddyListGuid, tlvs, kInviteRequestId);
}

}  // namespace tolvane::rendezvous
