// The rendezvous messages a hostile (or honest) peer's client sends through
// the server, as the engine receives them on the main connection.
#pragma once

#include "codec/bytes.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "rendezvous/capabilities.hpp"
#include "transfer/file_transfer_packets.hpp"
#include "rendezvous/rendezvous_block.hpp"
#include "support/engine_harness.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::testing {

// A channel-2 04,07 from sender whose block (type, cookie, capability) holds inner.
inline std::string Rendezvous(std::uint16_t type, const std::string& cookie, const std::string& sender,
                              std::string_view guid, const std::string& inner = {}) {
  const std::string block = codec::IntToWord(type) + cookie + rendezvous::CapabilityBytes(guid) + inner;
  return Snac(codec::snac::kIncomingMessage, cookie + Hex("00 02") + codec::PrefixByteLen(sender) +
                                                 Hex("00 00 00 00") + codec::MakeTLV(0x0005, block));
}

// Where the proposer listens: 127.0.0.1:4443.
inline std::string ListenerTlvs() { return Hex("00 03 00 04 7F 00 00 01 00 05 00 02 11 5B"); }

inline std::string DirectImProposal(const std::string& cookie, const std::string& sender) {
  return Rendezvous(rendezvous::kProposal, cookie, sender, rendezvous::kDirectImGuid, ListenerTlvs());
}
inline std::string FileProposal(const std::string& cookie, const std::string& sender, const std::string& name,
                                std::uint32_t size) {
  return Rendezvous(rendezvous::kProposal, cookie, sender, rendezvous::kFileTransferGuid,
                    ListenerTlvs() + codec::MakeTLV(0x2711, transfer::BuildFileDescriptor(name, size)));
}
inline std::string Cancel(const std::string& cookie, const std::string& sender, std::string_view guid) {
  return Rendezvous(rendezvous::kCancel, cookie, sender, guid, Hex("00 0B 00 02 00 01"));
}

// 03,0C: the user signed off.
inline std::string Departure(const std::string& name) {
  return Snac(codec::snac::kBuddyDeparted, codec::PrefixByteLen(name) + Hex("00 00 00 00"));
}

}  // namespace tolvane::testing
