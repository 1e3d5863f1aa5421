// 02,0C: a user's directory information.  Body: a status word, a TLV count
// word, then the TLVs of the fields that are set.
#include "codec/tlv.hpp"
#include "admin/admin_packets.hpp"
#include "admin/handlers.hpp"

namespace tolvane::admin {

// Reported with the name of the last SendDirectoryInfoRequest, also when
// nobody asked (the reply to the own-name query of the sign-on).
void OnDirectoryInfo(const AdminContext& ctx, int /*index*/, const codec::SnacView& snac) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient, codec::TlvCount::WordAt(2));
  const std::string userName = ctx.admin.DirectoryInfoName();
  ctx.events->IncomingDirectoryInfo(userName, tlvs.Value(kTlvFirstName), tlvs.Value(kTlvLastName),
                                    tlvs.Value(kTlvMiddleName), tlvs.Value(kTlvMaidenName), tlvs.Value(kTlvCountry),
                                    tlvs.Value(kTlvState), tlvs.Value(kTlvCity), tlvs.Value(kTlvNickname),
                                    tlvs.Value(kTlvZip), tlvs.Value(kTlvStreet));
}

}  // namespace tolvane::admin
