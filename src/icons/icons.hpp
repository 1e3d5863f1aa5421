// Publishing the user's buddy icon and fetching others': through the
// buddy-art service (family 0x0010) by the hash a buddy's presence names, or
// over the web from an icon web host.
#pragma once

#include "codec/snac.hpp"
#include "codec/userinfo.hpp"
#include "icons/context.hpp"
#include "rendezvous/rendezvous_block.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::icons {

// Reads the icon (a file when isPath), names its MD5 in the icon item and
// waits for the server's word.  Throws, sending nothing, for a path that is
// not a readable regular file or names an empty one (std::runtime_error),
// or an icon larger than kMaxIconBytes (std::length_error); the file is
// looked at before it is read, and never read beyond the limit.
void UpdateBuddyIcon(const IconContext& ctx, const std::string& icon, bool isPath);
// A custom buddy-art item, uploaded on the service connection.
void BARTSend(const IconContext& ctx, std::int32_t type, const std::string& value);
// host empty: the icon web host of the settings; both empty: the buddy-art
// service, by the hash the buddy's presence named last.
// An IM that asks userName for his icon (answered by an icon rendezvous).
void SendIconRequest(const IconContext& ctx, const std::string& userName, const std::string& message);
// A web fetch has iconFetchSeconds in all (connect, headers, body); one that
// takes longer fails with Error "BART ERROR:..." and frees the icon socket.
void GetBuddyIcon(const IconContext& ctx, const std::string& userName, const std::string& host, int port);

// 01,21: the server says whether it holds the pending icon (flag 0x40: it
// wants the upload).  The first one for the pending hash decides.
void OnExtendedStatus(const IconContext& ctx, int index, const codec::SnacView& snac);
// 13,0E: a server that acknowledges the item gets the upload unless a 01,21
// says it holds the icon.
void OnStoredListAck(const IconContext& ctx, int index, const codec::SnacView& snac);
// The service request was refused: 01,01 on the main connection while the
// service opens, or a redirect for another service at the index recorded for
// it.  The buddy-art connection closed or failed (before or after it was
// ready).  Each ends every download under way or waiting with
// IncomingNoIcon; the next GetBuddyIcon asks for the service again.
void OnMainServiceError(const IconContext& ctx, int index, const codec::SnacView& snac);
void OnServiceRedirect(const IconContext& ctx, int index, const codec::SnacView& snac);
void OnServiceConnectionLost(const IconContext& ctx, int index);
// The session the service belonged to is gone (a reconnection signs on
// again, or the host signs on): a service asked for or open in it is lost
// the same way.  With keepWaiting, a request that waits for the new
// session (asked for during the reconnection) stays.
void OnSessionLost(const IconContext& ctx, bool keepWaiting);
// The buddy-art request that waited for a new session will never go: its
// downloads end the same way.
void OnWaitingServiceDropped(const IconContext& ctx);
// The buddy-art service connection is ready.
void OnServiceReady(const IconContext& ctx, int index);
// The buddy-art connection's ready action (its rates acknowledged, and
// handed to the connection, which paces every request by them): OnServiceReady.
void OnBuddyArtReady(const IconContext& ctx, int index, const codec::SnacView& rates);

// What the buddy-art service's connection was asked for: the icon service
// itself (forgotten when the service is dropped before it opened), or a
// custom item sent before the service was asked for.
struct BuddyArtRequest {};
struct CustomItemRequest {
  std::int32_t type = 0;
  std::string value;
};
// 10,03: AdminResult(5, code == 0).
void OnUploadReply(const IconContext& ctx, int index, const codec::SnacView& snac);
// 10,05: IncomingBuddyIcon, or IncomingNoIcon for empty data.  While a
// download waits, only the reply naming its user and hash completes it; any
// other is dropped (std::runtime_error, for the diagnostics hook).
void OnDownloadReply(const IconContext& ctx, int index, const codec::SnacView& snac);
// 10,01: the download under way ends with IncomingNoIcon.
void OnServiceError(const IconContext& ctx, int index, const codec::SnacView& snac);

// Presence: a buddy's hash (TLV 0x001D) is kept until he departs.
std::string NoteArrival(IconState& icons, const codec::UserInfo& user);  // the hash (empty: none)
void NoteDeparture(IconState& icons, const std::string& userName);

// Sign-off: the web fetch's time limit stops (the downloads are paced by
// their connection, whose queue goes with it).
void StopIconWaits(const IconContext& ctx) noexcept;

// Notifications of the icon socket.
void OnIconSocketConnected(const IconContext& ctx);
void OnIconSocketData(const IconContext& ctx, std::string_view chunk);
void OnIconSocketClosed(const IconContext& ctx);
void OnIconSocketError(const IconContext& ctx, const std::string& description);

// An incoming channel-2 message whose block carries the buddy-icon
// capability.
void OnIconRendezvous(const IconContext& ctx, const rendezvous::RendezvousMessage& message);

}  // namespace tolvane::icons
