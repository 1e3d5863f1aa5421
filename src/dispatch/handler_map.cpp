// The engine's one handler table: every incoming SNAC it handles, by
// connection class and command, and the request each kind of ready service
// connection sends.  Commands are named as in codec/snac_ids.hpp; a command
// that has no row here is ignored once IncomingPacket has reported it.
// Each handler declares the context it works with; Call builds that context
// from the instance and passes it in.
#include "dispatch/handler_map.hpp"

#include "commands/admin.hpp"
#include "commands/chat_handlers.hpp"
#include "control/contexts.hpp"
#include "dispatch/dispatch_context.hpp"
#include "dispatch/list_account_handlers.hpp"
#include "dispatch/presence_handlers.hpp"
#include "icons/icons.hpp"
#include "peer/rendezvous_incoming.hpp"
#include "signon/setup_handlers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace tolvane::dispatch {
namespace {

namespace snac = codec::snac;

template <typename Context>
Context ContextType(void (*)(const Context&, int, const codec::SnacView&));
template <typename Context>
Context ContextType(void (*)(const Context&, int));

template <auto Handler>
void Call(detail::Instance& inst, int index, const codec::SnacView& snac) {
  Handler(detail::ContextOf<decltype(ContextType(Handler))>(inst), index, snac);
}

template <auto Action>
void Run(detail::Instance& inst, int index) {
  Action(detail::ContextOf<decltype(ContextType(Action))>(inst), index);
}

// 01,07 on a service connection: the rates are acknowledged, then the
// request the connection was opened for goes out.
void OnServiceRates(detail::Instance& inst, int index, const codec::SnacView& snac);
// 01,05: the buddy-art code sees it first (a redirect for another service
// refuses its own request), then the connection opens.
void OnServiceRedirect(detail::Instance& inst, int index, const codec::SnacView& snac);

// 04,07: a channel-1 message needs only the events; any other channel
// goes through the full handler (which builds the rendezvous context).
void OnIncomingMessageRow(detail::Instance& inst, int index, const codec::SnacView& snac) {
  const std::string_view body = snac.body;
  if (body.size() >= 10 && body[8] == 0 && body[9] == 1) {
    Call<OnInstantMessage>(inst, index, snac);
    return;
  }
  Call<OnIncomingMessage>(inst, index, snac);
}

constexpr ConnectionClass kMain = ConnectionClass::Main;
constexpr ConnectionClass kService = ConnectionClass::Service;

constexpr HandlerRow kHandlers[] = {
    // --- main service connection (index 1) ----------------------------------
    // Set-up, service control and the sign-on's end.
    {kMain, snac::kServerReady, Call<signon::OnMainServerReady>},
    {kMain, snac::kServiceRedirect, OnServiceRedirect},
    {kMain, snac::kGenericError, Call<icons::OnMainServiceError>},
    {kMain, snac::kRateInfo, Call<signon::OnMainRateInformation>},
    {kMain, snac::kRateChange, Call<signon::OnRateChange>},
    {kMain, snac::kWarningLevel, Call<signon::OnWarningLevel>},
    {kMain, snac::kMessageOfTheDay, Call<signon::OnRateTrigger>},
    {kMain, snac::kVersionsReply, Call<signon::OnRateTrigger>},
    {kMain, snac::kLocationRights, Call<signon::OnLocationRights>},
    // Buddy icons: the server's word that an icon may go up.
    {kMain, snac::kExtendedStatus, Call<icons::OnExtendedStatus>},
    {kMain, snac::kStoredListAck, Call<icons::OnStoredListAck>},
    // Messages, presence and user information.
    {kMain, snac::kIncomingMessage, OnIncomingMessageRow},
    {kMain, snac::kClientMessageError, Call<peer::OnRendezvousRefusal>},
    {kMain, snac::kBuddyArrived, Call<OnBuddyArrived>},
    {kMain, snac::kBuddyDeparted, Call<OnBuddyDeparted>},
    {kMain, snac::kUserInfo, Call<OnUserInformation>},
    {kMain, snac::kDirectoryInfo, Call<HandleDirectoryInfo>},
    // The stored list and the e-mail search.
    {kMain, snac::kStoredList, Call<HandleStoredList>},
    {kMain, snac::kUserLookupError, Call<HandleEmailSearchError>},
    {kMain, snac::kFindByEmailReply, Call<HandleEmailSearchReply>},

    // --- service connections (index 2 and up) -------------------------------
    // Set-up.
    {kService, snac::kServerReady, Call<signon::OnServiceServerReady>},
    {kService, snac::kRateInfo, OnServiceRates},
    {kService, snac::kVersionsReply, Call<signon::OnRateTrigger>},
    // Administration.
    {kService, snac::kAdminError, Call<HandleAdminError>},
    {kService, snac::kAccountInfoReply, Call<HandleAccountInfoReply>},
    {kService, snac::kAccountChangeReply, Call<HandleAccountChangeReply>},
    {kService, snac::kConfirmReply, Call<HandleConfirmationReply>},
    // Directory search.
    {kService, snac::kDirectorySearchReply, Call<HandleDirectorySearchReply>},
    // Chat navigation and chat rooms (0E,02 room information is ignored).
    {kService, snac::kChatNavInfo, Call<commands::OnNavigationInfo>},
    {kService, snac::kUsersJoined, Call<commands::OnUsersJoined>},
    {kService, snac::kUsersLeft, Call<commands::OnUsersLeft>},
    {kService, snac::kIncomingChatMessage, Call<commands::OnRoomMessage>},
    // Buddy art: upload replies, downloads, and the download the service refused.
    {kService, snac::kBartUploadReply, Call<icons::OnUploadReply>},
    {kService, snac::kBartDownloadReply, Call<icons::OnDownloadReply>},
    {kService, snac::kBartError, Call<icons::OnServiceError>},
};

// What a service connection does once its rates are acknowledged, by the
// kind of the request recorded at its index.  Kinds without a row (none,
// "chat_2") send nothing more.
constexpr ServiceActionRow kServiceActions[] = {
    {RequestKind::Password, Run<commands::SendPasswordChange>},
    {RequestKind::Email, Run<commands::SendEmailChange>},
    {RequestKind::UserNameFormat, Run<commands::SendNameFormatChange>},
    {RequestKind::Confirm, Run<commands::SendConfirmation>},
    {RequestKind::RegStatus, Run<commands::SendRegStatus>},
    {RequestKind::AccountInfo, Run<commands::SendAccountInfoRequest>},
    {RequestKind::FindByInterest, Run<commands::SendInterestSearch>},
    {RequestKind::FindByInfo, Run<commands::SendInformationSearch>},
    {RequestKind::Chat, Run<commands::OnNavigationReady>},
    {RequestKind::ChatJoin, Run<commands::OnRoomReady>},
    {RequestKind::BuddyIcon, Run<icons::OnServiceReady>},
    {RequestKind::BartCustom, Run<icons::OnServiceReady>},
};

// --- lookup ------------------------------------------------------------------

constexpr bool Before(const HandlerRow& a, const HandlerRow& b) {
  return a.cls != b.cls ? a.cls < b.cls : a.id.Key() < b.id.Key();
}
constexpr bool SameKey(const HandlerRow& a, const HandlerRow& b) { return a.cls == b.cls && a.id == b.id; }

constexpr auto kSorted = [] {
  std::array<HandlerRow, std::size(kHandlers)> rows{};
  std::copy(std::begin(kHandlers), std::end(kHandlers), rows.begin());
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

constexpr std::size_t kKindCount = static_cast<std::size_t>(RequestKind::BartCustom) + 1;
constexpr auto kActionByKind = [] {
  std::array<ServiceAction, kKindCount> actions{};
  for (const ServiceActionRow& row : kServiceActions) actions[static_cast<std::size_t>(row.kind)] = row.action;
  return actions;
}();
constexpr bool EachKindOnce() {
  for (std::size_t i = 0; i < std::size(kServiceActions); ++i)
    for (std::size_t j = i + 1; j < std::size(kServiceActions); ++j)
      if (kServiceActions[i].kind == kServiceActions[j].kind) return false;
  return true;
}
static_assert(EachKindOnce(), "a request kind has two service actions");

void OnServiceRates(detail::Instance& inst, int index, const codec::SnacView& snac) {
  Call<signon::OnServiceRateInformation>(inst, index, snac);
  const DispatchContext ctx = detail::ContextOf<DispatchContext>(inst);
  const RequestKind kind = ctx.requests.KindAt(index);
  if (kind == RequestKind::BuddyIcon || kind == RequestKind::BartCustom) Call<icons::OnServiceRates>(inst, index, snac);
  if (const ServiceAction action = FindServiceAction(ctx.requests.KindAt(index))) action(inst, index);
}

void OnServiceRedirect(detail::Instance& inst, int index, const codec::SnacView& snac) {
  Call<icons::OnServiceRedirect>(inst, index, snac);
  Call<signon::OnServiceRedirect>(inst, index, snac);
}

}  // namespace

constinit const DirectHandlerTable kDirectHandlers = MakeDirectTable();

SnacHandler FindSortedHandler(ConnectionClass cls, codec::SnacId id) {
  const HandlerRow key{cls, id, nullptr};
  const auto* row = std::lower_bound(kSorted.begin(), kSorted.end(), key, Before);
  return row != kSorted.end() && SameKey(*row, key) ? row->handler : nullptr;
}

ServiceAction FindServiceAction(RequestKind kind) { return kActionByKind[static_cast<std::size_t>(kind)]; }

std::span<const HandlerRow> HandlerRows() { return kSorted; }

std::span<const ServiceActionRow> ServiceActionRows() { return kServiceActions; }

}  // namespace tolvane::dispatch
