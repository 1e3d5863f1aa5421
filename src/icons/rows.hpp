// Buddy-icon handler rows: the server's word that an icon may go up, the
// buddy-art service's replies, and the icon rendezvous kind.  01,05 on the
// main connection is shared with sign-on, 13,0E with the stored list
// (engine/handler_map.cpp).
#pragma once

#include "core/owners.hpp"
#include "core/rows.hpp"
#include "icons/icons.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/incoming.hpp"

namespace tolvane::icons {

inline constexpr core::HandlerRow kRows[] = {
    {core::kMain, codec::snac::kGenericError, core::Call<OnMainServiceError>},
    {core::kMain, codec::snac::kExtendedStatus, core::Call<OnExtendedStatus>},
    {core::kService, codec::snac::kBartUploadReply, core::Call<OnUploadReply>},
    {core::kService, codec::snac::kBartDownloadReply, core::Call<OnDownloadReply>},
    {core::kService, codec::snac::kBartError, core::Call<OnServiceError>},
};

inline constexpr rendezvous::KindRow kRendezvousKind{rendezvous::kBuddyIconGuid,
                                                     rendezvous::OnKind<OnIconRendezvous>, nullptr};

// The icon web socket (kIconSocketIndex): its close and its errors end the
// fetch and nothing more.
inline constexpr core::ConnectionOwner kWebFetchOwner{
    .traffic = net::Traffic::Icon,
    .chunk = [](detail::Instance& i, int, std::string_view chunk) {
      OnIconSocketData(detail::ContextOf<IconContext>(i), chunk);
    },
    .connected = [](detail::Instance& i, int) { OnIconSocketConnected(detail::ContextOf<IconContext>(i)); },
    .closing =
        [](detail::Instance& i, int) {
          OnIconSocketClosed(detail::ContextOf<IconContext>(i));
          return true;
        },
    .error = [](detail::Instance& i, int, const std::string& description) {
      OnIconSocketError(detail::ContextOf<IconContext>(i), description);
    },
};

}  // namespace tolvane::icons
