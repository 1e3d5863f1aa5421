// The rendezvous messages the engine writes: 04,06 on ICBM channel 2 with a
// rendezvous block in TLV 0x0005, and the 04,0B refusal.  Pure functions of
// their arguments; the cookie is passed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::rendezvous {

struct RendezvousOut {
  std::string_view cookie;      // written as the ICBM cookie and the block's cookie
  std::string_view recipient;   // exactly as the host passed it
  std::uint16_t type = 0;       // kProposal, kCancel, kAccept
  std::string_view capability;  // 16 bytes
  std::string_view innerTlvs;   // the block's TLVs, already built, in order
  bool ackRequest = false;      // the empty TLV 0x0003 behind the block
  std::uint32_t requestId = 0;
};

// Request ids of the SNAC header.
inline constexpr std::uint32_t kInviteRequestId = 0x00010006;  // chat invitation, buddy-list sending
inline constexpr std::uint32_t kCancelRequestId = 0x000A0006;

// Refusal codes (the last word of a 04,0B).
inline constexpr std::uint16_t kRefuseDirectIm = 0x0001;
inline constexpr std::uint16_t kRefuseFile = 0x0004;

// The whole 04,06 SNAC.  Throws std::out_of_range for a recipient over 255
// bytes or a block over 65535 bytes.
std::string BuildRendezvous(const RendezvousOut& m);

// 04,0B: cookie, channel 2, the proposer's name, 00 03 00 02 and the code.
std::string BuildRendezvousRefusal(std::string_view cookie, std::string_view proposer, std::uint16_t code);

// --- the messages of each feature (the SNAC, header included) --------------

std::string BuildDirectImProposal(std::string_view cookie, std::string_view recipient, std::string_view ip,
                                  int port);
std::string BuildDirectImAcceptance(std::string_view cookie, std::string_view recipient);
// capability: the 16 bytes of the proposal the cookie belongs to.
std::string BuildCancel(std::string_view cookie, std::string_view recipient, std::string_view capability);
std::string BuildGetFileProposal(std::string_view cookie, std::string_view recipient, int port);
std::string BuildTalkProposal(std::string_view cookie, std::string_view recipient, std::string_view ip);
std::string BuildVideoProposal(std::string_view cookie, std::string_view recipient);
std::string BuildGameProposal(std::string_view cookie, std::string_view recipient, std::string_view gameName,
                              std::string_view gameUrl, std::string_view message);
std::string BuildChatInvitation(std::string_view cookie, std::string_view recipient, std::string_view message,
                                std::string_view roomName, int roomExchange);
// buddies: indexed from 0; the count written is the highest index, empty
// elements are skipped.
std::string BuildBuddyListSending(std::string_view cookie, std::string_view recipient, std::string_view group,
                                  const std::vector<std::string>& buddies);

}  // namespace tolvane::rendezvous
