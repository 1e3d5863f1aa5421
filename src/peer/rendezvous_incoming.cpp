/*
 * Parses an incoming channel-2 message once and hands it to one handler, chosen by the block's
 * capability. A refusal carries no capability that is read here, so the handlers are asked in turn
 * whether the cookie is theirs. The parsed message is made of views into the SNAC, so whatever
 * must outlive the call has to be copied.
 */
#include "peer/rendezvous_incoming.hpp"

#include "codec/reader.hpp"
#include "icons/icons.hpp"
#include "peer/capabilities.hpp"
#include "peer/direct_im.hpp"
#include "peer/file_transfer.hpp"
#include "peer/rendezvous_block.hpp"

#include <string>

namespace tolvane::peer {
namespace {

bool Is(std::string_view capability, std::string_view guid) { return capability == CapabilityBytes(guid); }

void ReportOther(const PeerContext& ctx, const RendezvousMessage& m) {
  const RendezvousBlock& b = m.block;
  const std::string requestId(b.cookie);
  const std::string userClass = m.sender.tlvs.Value(0x0001);
  const std::string userStatus = m.sender.tlvs.Value(0x0006);
  // These are the raw bytes of the address TLV, not dotted text as ConnectAddress returns.
  const std::string ip(b.SeenAddress());
  const std::string extension(b.Extension());
  ctx.events->IncomingRendevousRequest(requestId, m.SenderName(), userClass, userStatus, ip, b.Port(), extension);
}

}  // namespace

void OnRendezvousMessage(const RendezvousContext& ctx, const codec::SnacView& snac) {
  const RendezvousMessage m = ParseRendezvousMessage(snac);
  const std::string_view capability = m.block.capability;
  if (Is(capability, kDirectImGuid)) {
    HandleDirectImRendezvous(ctx.peer, m);
  } else if (Is(capability, kFileTransferGuid)) {
    HandleFileRendezvous(ctx.peer, m);
  } else if (Is(capability, kBuddyIconGuid)) {
    icons::HandleIconRendezvous(ctx.icons, m);
  } else {
    ReportOther(ctx.peer, m);
  }
}

void OnRendezvousRefusal(const PeerContext& ctx, int, const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  const std::string cookie(r.Bytes(8));
  // A refusal on another ICBM channel does not concern a rendezvous, so it is dropped before the
  // name is read.
  if (r.U16() != 2) return;
  const std::string name(r.ByteLenString());
  // A true result means the direct-IM code took the refusal, and file transfer is then not asked.
  if (HandleDirectImRefusal(ctx, cookie, name)) return;
  HandleFileRefusal(ctx, cookie, name);
}

}  // namespace tolvane::peer
