// The one parser of a channel-2 message (04,07 on ICBM channel 2): cookie,
// channel, the sender's user info block, the message's TLV chain, and in
// its TLV 0x0005 the rendezvous block: message type, cookie, the capability
// at block offset 10 and the block's own TLV chain.  Everything is a view
// into the SNAC, which must outlive the result.
#pragma once

#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::rendezvous {

// Message types: the first word of every rendezvous block.
inline constexpr std::uint16_t kProposal = 0x0000;
inline constexpr std::uint16_t kCancel = 0x0001;
inline constexpr std::uint16_t kAccept = 0x0002;

struct RendezvousBlock {
  std::uint16_t type = 0;
  std::string_view cookie;      // 8 bytes
  std::string_view capability;  // 16 bytes, block offset 10
  codec::TlvChain tlvs;         // the inner TLVs, from block offset 26

  // Inner TLV 0x0005 as a number; 0 when absent.
  int Port() const;
  // Inner TLV 0x0003 (the address the proposer wrote), raw; empty when absent.
  std::string_view ProposedAddress() const;
  // Inner TLV 0x0004 (the address the server saw), raw; empty when absent.
  std::string_view SeenAddress() const;
  // Where a peer connects for this proposal, as dotted text: TLV 0x0003,
  // unless it is absent or 0.0.0.0 and TLV 0x0004 is there.  Empty when
  // neither tells.
  std::string ConnectAddress() const;
  // Inner TLV 0x2711 (the feature's descriptor), raw; empty when absent.
  std::string_view Extension() const;
};

struct RendezvousMessage {
  std::string_view icbmCookie;
  codec::UserInfo sender;   // the sender's user info block
  codec::TlvChain tlvs;     // the message's TLVs behind the user block
  RendezvousBlock block;    // from the message's TLV 0x0005

  const std::string& SenderName() const { return sender.screenName; }
};

// Takes a whole 04,07 SNAC apart.  Throws std::out_of_range when it is not
// on channel 2, when the user block is cut short, or when TLV 0x0005 is
// missing or shorter than the 26 bytes of type, cookie and capability.
RendezvousMessage ParseRendezvousMessage(const codec::SnacView& snac);

// The same for the value of TLV 0x0005 alone.
RendezvousBlock ParseRendezvousBlock(std::string_view block);

}  // namespace tolvane::rendezvous
