/*
 * Passes proposals that no feature owns to the host as an event, and reads the cookie and name out
 * of a refusal.
 */
#include "rendezvous/incoming.hpp"

#include "codec/reader.hpp"

#include <string>

namespace tolvane::rendezvous {

void ReportOtherProposal(const RendezvousContext& ctx, const RendezvousMessage& m) {
  const RendezvousBlock& b = m.block;
  const std::string requestId(b.cookie);
  const std::string userClass = m.sender.tlvs.Value(0x0001);
  const std::string userStatus = m.sender.tlvs.Value(0x0006);
  // Goes to the host as the raw bytes of TLV 0x0004, not as dotted text.
  const std::string ip(b.SeenAddress());
  const std::string extension(b.Extension());
  ctx.events->IncomingRendevousRequest(requestId, m.SenderName(), userClass, userStatus, ip, b.Port(), extension);
}

bool ParseRefusal(const codec::SnacView& snac, Refusal& out) {
  codec::ByteReader r(snac.body);
  out.cookie = std::string(r.Bytes(8));
  // The cookie is already stored by now, so out is meaningful only when the result is true.
  if (r.U16() != 2) return false;
  out.name = std::string(r.ByteLenString());
  return true;
}

}  // namespace tolvane::rendezvous
