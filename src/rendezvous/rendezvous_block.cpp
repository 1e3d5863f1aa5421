/*
 * Takes incoming channel-2 messages apart in two stages: the outer message with its sender and
 * TLVs, then the rendezvous block found in one of those TLVs. The accessors look values up in the
 * block's own TLV chain on each call and turn an absent TLV into zero or an empty view.
 */
#include "rendezvous/rendezvous_block.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include <stdexcept>

namespace tolvane::rendezvous {

RendezvousBlock ParseRendezvousBlock(std::string_view bytes) {
  // Two bytes of type, 8 of cookie and 16 of capability make 26, so the three reads below stay
  // within the input.
  if (bytes.size() < 26) throw std::out_of_range("rendezvous block shorter than 26 bytes");
  codec::ByteReader r(bytes);
  RendezvousBlock block;
  block.type = r.U16();
  block.cookie = r.Bytes(8);
  block.capability = r.Bytes(16);
  block.tlvs = codec::TlvChain::Read(r, codec::TlvRule::kLenient);
  return block;
}

RendezvousMessage ParseRendezvousMessage(const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  RendezvousMessage m;
  m.icbmCookie = r.Bytes(8);
  if (r.U16() != 2) throw std::out_of_range("not a channel-2 message");
  m.sender = codec::ReadUserInfo(r);
  m.tlvs = codec::TlvChain::Read(r, codec::TlvRule::kLenient);
  // The outer TLV 0x0005 holds the block; the same number inside the block's own chain is the
  // port.
  const std::optional<std::string_view> block = m.tlvs.Find(0x0005);
  if (!block) throw std::out_of_range("channel-2 message without a rendezvous block");
  m.block = ParseRendezvousBlock(*block);
  return m;
}

int RendezvousBlock::Port() const {
  const std::optional<std::string_view> v = tlvs.Find(0x0005);
  return v ? codec::WordToInt(*v) : 0;
}

std::string_view RendezvousBlock::ProposedAddress() const { return tlvs.Find(0x0003).value_or(std::string_view{}); }

std::string_view RendezvousBlock::SeenAddress() const { return tlvs.Find(0x0004).value_or(std::string_view{}); }

std::string RendezvousBlock::ConnectAddress() const {
  const std::string_view proposed = ProposedAddress();
  const std::string_view seen = SeenAddress();
  // The explicit length 4 is needed, since a view made from the bare literal would end at its
  // first zero byte and be empty.
  const bool unset = proposed.empty() || proposed == std::string_view("\0\0\0\0", 4);
  if (unset && !seen.empty()) return codec::BinToIP(seen);
  return codec::BinToIP(proposed);
}

std::string_view RendezvousBlock::Extension() const { return tlvs.Find(0x2711).value_or(std::string_view{}); }

}  // namespace tolvane::rendezvous
