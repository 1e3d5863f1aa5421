// 04,07: cookie, channel, the sender's user info block, then the message's
// TLVs.  The block is skipped by its TLV count (a status TLV may hold four
// zero bytes), and the text is read from the message block's fragments.
#include "codec/fragments.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "dispatch/presence_handlers.hpp"
#include "peer/rendezvous_incoming.hpp"

namespace tolvane::dispatch {

void OnIncomingMessage(const peer::RendezvousContext& ctx, int, const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  r.Skip(8);  // message cookie
  const std::uint16_t channel = r.U16();
  if (channel == 2) {
    peer::OnRendezvousMessage(ctx, snac);
    return;
  }
  if (channel != 1) return;

  const codec::UserInfo sender = codec::ReadUserInfo(r);
  const codec::TlvChain tlvs = codec::TlvChain::Read(r.Rest(), codec::TlvRule::kLenient);
  const auto block = tlvs.Find(0x0002);
  if (!block) return;
  const std::optional<std::string> text = codec::MessageText(*block);
  if (!text) return;
  ctx.peer.events->IncomingIM(sender.screenName, *text);
}

}  // namespace tolvane::dispatch
