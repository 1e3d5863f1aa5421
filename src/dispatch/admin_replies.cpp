// Replies on an administration service connection.  07,03 and 07,05 carry a
// permissions word and a TLV count word ahead of their TLVs.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "control/instance.hpp"
#include "dispatch/list_account_handlers.hpp"
#include "net/connections.hpp"

namespace tolvane::dispatch {

namespace {
constexpr std::size_t kCountWordAt = 2;  // after the permissions word
constexpr int kEmailChange = 2;

const std::string& KindOf(detail::Instance& inst, int index) { return inst.requests.At(index).kind; }
}  // namespace

void HandleAdminError(detail::Instance& inst, int index, const codec::SnacView& /*snac*/) {
  net::KillConnection(inst, index);
  inst.Events().AdminResult(inst.admin.requestType, false);
}

// The answer to GetAccountInfo; the connection stays open.
void HandleAccountInfoReply(detail::Instance& inst, int /*index*/, const codec::SnacView& snac) {
  const codec::TlvChain tlvs =
      codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient, codec::TlvCount::WordAt(kCountWordAt));
  if (const std::string name = tlvs.Value(0x0001); !name.empty()) {
    inst.Events().IncomingAccountInfo(name, 1);
  } else if (const std::string email = tlvs.Value(0x0011); !email.empty()) {
    inst.Events().IncomingAccountInfo(email, 2);
  } else if (const std::string status = tlvs.Value(0x0013); !status.empty()) {
    inst.Events().IncomingAccountInfo(std::to_string(codec::WordToInt(status)), 3);
  }
}

// The answer to an update command: TLV 0x0008 holds the error code when the
// change was refused.  A refused e-mail change is a failure only when the
// reply names the service's web host.
void HandleAccountChangeReply(detail::Instance& inst, int index, const codec::SnacView& snac) {
  const codec::TlvChain tlvs =
      codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient, codec::TlvCount::WordAt(kCountWordAt));
  if (tlvs.Value(0x0008).empty()) {
    inst.Events().AdminResult(inst.admin.requestType, true);
  } else if (KindOf(inst, index) == "email") {
    const bool namesWebHost = snac.whole.find(inst.settings.serviceWebHost) != std::string_view::npos;
    inst.Events().AdminResult(kEmailChange, !namesWebHost);
  } else {
    inst.Events().AdminResult(inst.admin.requestType, false);
  }
  net::KillConnection(inst, index);
}

void HandleConfirmationReply(detail::Instance& inst, int index, const codec::SnacView& /*snac*/) {
  if (KindOf(inst, index) != "confirm") return;
  inst.Events().AdminResult(inst.admin.requestType, true);
  net::KillConnection(inst, index);
}

}  // namespace tolvane::dispatch
