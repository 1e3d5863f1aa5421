// 02,0C: a user's directory information.  Body: a status word, a TLV count
// word, then the TLVs of the fields that are set.
#include "codec/tlv.hpp"
#include "admin/handlers.hpp"

namespace tolvane::admin {

// Reported with the name of the last SendDirectoryInfoRequest, also when
// nobody asked (the reply to the own-name query of the sign-on).
void HandleDirectoryInfo(const AdminContext& ctx, int /*index*/, const codec::SnacView& snac) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient, codec::TlvCount::WordAt(2));
  const std::string userName = ctx.admin.DirectoryInfoName();
  ctx.events->IncomingDirectoryInfo(userName, tlvs.Value(0x0001), tlvs.Value(0x0002), tlvs.Value(0x0003),
                                    tlvs.Value(0x0004), tlvs.Value(0x0006), tlvs.Value(0x0007), tlvs.Value(0x0008),
                                    tlvs.Value(0x000C), tlvs.Value(0x000D), tlvs.Value(0x0021));
}

}  // namespace tolvane::admin
