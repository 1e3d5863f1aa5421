// The engine's one handler table: the rows of every feature, joined, and the
// engine's own rows for the commands several features take part in.
// Commands are named as in codec/snac_ids.hpp; a command that has no row is
// ignored once IncomingPacket has reported it.
#include "engine/handler_map.hpp"

#include "codec/reader.hpp"
#include "admin/rows.hpp"
#include "chat/rows.hpp"
#include "directim/rows.hpp"
#include "engine/instance.hpp"
#include "icons/rows.hpp"
#include "lists/handlers.hpp"
#include "messaging/rows.hpp"
#include "rendezvous/capabilities.hpp"
#include "session/context.hpp"
#include "session/session.hpp"
#include "signon/rows.hpp"
#include "transfer/rows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace tolvane::detail {
namespace {

namespace snac = codec::snac;
using core::Call;
using core::kMain;
using core::kService;

constexpr rendezvous::KindRow kKinds[] = {
    directim::kRendezvousKind,
    transfer::kRendezvousKind,
    icons::kRendezvousKind,
};

// 04,07 on channel 2: the feature that owns the block's capability, or
// IncomingRendevousRequest for a kind none owns.
void OnRendezvousMessage(Instance& inst, const codec::SnacView& snac) {
  const rendezvous::RendezvousMessage m = rendezvous::ParseRendezvousMessage(snac);
  for (const rendezvous::KindRow& kind : kKinds) {
    if (m.block.capability == rendezvous::CapabilityBytes(kind.guid)) {
      kind.message(inst, m);
      return;
    }
  }
  rendezvous::ReportOtherProposal(ContextOf<rendezvous::RendezvousContext>(inst), m);
}

// 04,07: a channel-1 message goes to messaging, channel 2 to the rendezvous
// kinds; any other channel is ignored.
void OnIncomingMessage(Instance& inst, int index, const codec::SnacView& snac) {
  const std::string_view body = snac.body;
  if (body.size() >= 10 && body[8] == 0 && body[9] == 1) {
    Call<messaging::OnInstantMessage>(inst, index, snac);
    return;
  }
  codec::ByteReader r(body);
  r.Skip(8);  // message cookie
  if (r.U16() == 2) OnRendezvousMessage(inst, snac);
}

// 04,0B: a channel-2 refusal of one of our proposals, offered to each kind
// in turn until one claims its cookie.
void OnClientMessageError(Instance& inst, int, const codec::SnacView& snac) {
  rendezvous::Refusal refusal;
  if (!rendezvous::ParseRefusal(snac, refusal)) return;
  for (const rendezvous::KindRow& kind : kKinds)
    if (kind.refusal != nullptr && kind.refusal(inst, refusal.cookie, refusal.name)) return;
}

// 01,07 on a service connection: the rates are acknowledged, then the
// request the connection was opened for goes out.
void OnServiceRates(Instance& inst, int index, const codec::SnacView& snac) {
  Call<signon::OnServiceRateInformation>(inst, index, snac);
  if (const core::ServiceRequest* request = inst.requests.Find(index); request != nullptr && request->ready)
    request->ready(inst, index, snac);
  session::OnServiceReady(ContextOf<session::SessionContext>(inst), index);
}

// 01,05: the buddy-art code sees it first (a redirect for another service
// refuses its own request), then the connection opens.
void OnServiceRedirect(Instance& inst, int index, const codec::SnacView& snac) {
  Call<icons::OnServiceRedirect>(inst, index, snac);
  Call<signon::OnServiceRedirect>(inst, index, snac);
}

// 13,0E: the stored list's answer, which also lets a waiting icon go up.
void OnStoredListAck(Instance& inst, int index, const codec::SnacView& snac) {
  Call<lists::OnStoredListAck>(inst, index, snac);
  Call<icons::OnStoredListAck>(inst, index, snac);
}

// 02,03 ends the sign-on (LoggedIn); a reconnection's sign-on then restores
// what the host had set.
void OnLocationRights(Instance& inst, int index, const codec::SnacView& snac) {
  Call<signon::OnLocationRights>(inst, index, snac);
  if (inst.props.loggedIn) session::OnSignedOn(ContextOf<session::SessionContext>(inst));
}

// 13,06: the stored list (the lists feature's one handler); once its last
// part is in, what waited for it (a restored privacy mode) goes out.
void OnStoredList(Instance& inst, int index, const codec::SnacView& snac) {
  Call<lists::OnStoredList>(inst, index, snac);
  constexpr std::uint16_t kMoreFollows = 0x0001;
  if ((snac.flags & kMoreFollows) == 0) session::OnStoredListComplete(ContextOf<session::SessionContext>(inst));
}

constexpr HandlerRow kEngineRows[] = {
    {kMain, snac::kStoredListAck, OnStoredListAck},
    {kMain, snac::kLocationRights, OnLocationRights},
    {kMain, snac::kStoredList, OnStoredList},
    {kMain, snac::kServiceRedirect, OnServiceRedirect},
    {kMain, snac::kIncomingMessage, OnIncomingMessage},
    {kMain, snac::kClientMessageError, OnClientMessageError},
    {kService, snac::kRateInfo, OnServiceRates},
};

template <std::size_t... N>
constexpr auto Join(const HandlerRow (&... parts)[N]) {
  std::array<HandlerRow, (N + ...)> rows{};
  std::size_t at = 0;
  ((std::copy(std::begin(parts), std::end(parts), rows.begin() + at), at += N), ...);
  return rows;
}

constexpr auto kHandlers = Join(kEngineRows, signon::kRows, messaging::kRows, admin::kRows,
                                chat::kRows, icons::kRows);

// --- lookup ------------------------------------------------------------------

constexpr bool Before(const HandlerRow& a, const HandlerRow& b) {
  return a.cls != b.cls ? a.cls < b.cls : a.id.Key() < b.id.Key();
}
constexpr bool SameKey(const HandlerRow& a, const HandlerRow& b) { return a.cls == b.cls && a.id == b.id; }

constexpr auto kSorted = [] {
  auto rows = kHandlers;
  std::sort(rows.begin(), rows.end(), Before);
  return rows;
}();
static_assert(std::adjacent_find(kSorted.begin(), kSorted.end(), SameKey) == kSorted.end(),
              "a (connection class, command) pair has two rows");

constexpr bool InDirectTable(codec::SnacId id) { return id.family < kDirectFamilies && id.subtype < kDirectSubtypes; }
constexpr std::size_t SlotOf(ConnectionClass cls) { return cls == ConnectionClass::Main ? 0 : 1; }
constexpr DirectHandlerTable MakeDirectTable() {
  DirectHandlerTable table{};
  for (const HandlerRow& row : kHandlers)
    if (row.cls != ConnectionClass::Authorization && InDirectTable(row.id))
      table[SlotOf(row.cls)][row.id.family][row.id.subtype] = row.handler;
  return table;
}

}  // namespace

constinit const DirectHandlerTable kDirectHandlers = MakeDirectTable();

SnacHandler FindSortedHandler(ConnectionClass cls, codec::SnacId id) {
  const HandlerRow key{cls, id, nullptr};
  const auto* row = std::lower_bound(kSorted.begin(), kSorted.end(), key, Before);
  return row != kSorted.end() && SameKey(*row, key) ? row->handler : nullptr;
}

std::span<const HandlerRow> HandlerRows() { return kSorted; }

std::span<const rendezvous::KindRow> RendezvousKinds() { return kKinds; }

}  // namespace tolvane::detail
