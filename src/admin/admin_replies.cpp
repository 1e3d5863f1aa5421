// Replies on an administration service connection.  07,03 and 07,05 carry a
// permissions word and a TLV count word ahead of their TLVs.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "admin/admin_packets.hpp"
#include "admin/admin_requests.hpp"
#include "admin/handlers.hpp"

namespace tolvane::admin {

namespace {
constexpr std::size_t kCountWordAt = 2;  // after the permissions word
constexpr int kEmailChange = 2;

// The error code of TLV 0x0008: a word; a single byte is taken as it is.
int ErrorCode(std::string_view value) {
  return value.size() >= 2 ? codec::WordToInt(value) : static_cast<unsigned char>(value[0]);
}
}  // namespace

void OnAdminError(const AdminContext& ctx, int index, const codec::SnacView& /*snac*/) {
  ctx.net.Kill(index);
  ctx.events->AdminResult(ctx.admin.RequestType(), false);
}

// The answer to GetAccountInfo; the connection is closed once it came.  A
// TLV that is there but empty (an account without an e-mail address) is
// reported as it is, under the type that was asked for.
void OnAccountInfoReply(const AdminContext& ctx, int index, const codec::SnacView& snac) {
  const codec::TlvChain tlvs = 
      codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient, codec::TlvCount::WordAt(kCountWordAt));
  int asked = 0;
  if (const AccountInfoRequest* request = ctx.requests.PayloadAt<AccountInfoRequest>(index))
    if (request->type >= 1 && request->type <= 3) asked = request->type;
  if (const std::string name = tlvs.Value(kTlvFormattedName); !name.empty()) {
    ctx.events->IncomingAccountInfo(name, 1);
  } else if (const std::string email = tlvs.Value(kTlvEmail); !email.empty()) {
    ctx.events->IncomingAccountInfo(email, 2);
  } else if (const std::string status = tlvs.Value(kTlvRegStatus); !status.empty()) {
    ctx.events->IncomingAccountInfo(std::to_string(codec::WordToInt(status)), 3);
  } else if (tlvs.Has(kTlvFormattedName) || tlvs.Has(kTlvEmail) || tlvs.Has(kTlvRegStatus)) {
    const int type = asked != 0 ? asked : tlvs.Has(kTlvFormattedName) ? 1 : tlvs.Has(kTlvEmail) ? 2 : 3;
    ctx.events->IncomingAccountInfo(std::string(), type);
  }
  ctx.net.Kill(index);
}

// The answer to an update command: TLV 0x0008 holds the error code when the
// change was refused.  A refused e-mail change is a failure only when the
// reply names the service's web host.
void OnAccountChangeReply(const AdminContext& ctx, int index, const codec::SnacView& snac) {
  const codec::TlvChain tlvs = 
      codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient, codec::TlvCount::WordAt(kCountWordAt));
  const std::string error = tlvs.Value(kTlvErrorCode);
  if (error.empty()) {
    ctx.events->AdminResult(ctx.admin.RequestType(), true);
  } else if (ctx.requests.PayloadAt<EmailChange>(index) != nullptr) {
    const bool namesWebHost = snac.whole.find(ctx.settings.serviceWebHost) != std::string_view::npos;
    if (namesWebHost) ctx.events->AdminError(kEmailChange, ErrorCode(error));
    ctx.events->AdminResult(kEmailChange, !namesWebHost);
  } else {
    ctx.events->AdminError(ctx.admin.RequestType(), ErrorCode(error));
    ctx.events->AdminResult(ctx.admin.RequestType(), false);
  }
  ctx.net.Kill(index);
}

void OnConfirmationReply(const AdminContext& ctx, int index, const codec::SnacView& /*snac*/) {
  if (ctx.requests.PayloadAt<AccountConfirmation>(index) == nullptr) return;
  ctx.events->AdminResult(ctx.admin.RequestType(), true);
  ctx.net.Kill(index);
}

}  // namespace tolvane::admin
