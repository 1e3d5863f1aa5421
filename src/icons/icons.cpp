#include "icons/icons.hpp"

#include "codec/digest.hpp"
#include "codec/files.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "codec/snac_ids.hpp"
#include "core/rows.hpp"
#include "core/service_requests.hpp"
#include "core/text_mode.hpp"
#include "icons/icon_packets.hpp"
#include "messaging/messaging_packets.hpp"
#include "net/connection_table.hpp"
#include "signon/connect_options.hpp"
#include "signon/service_setup.hpp"

#include "codec/tlv.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace tolvane::icons {
namespace {

// Reports both the server's answer to an upload and a 01,21 saying that no upload is needed.
constexpr int kIconUploadResult = 5;

// Looked at before it is read: only a regular file of 1 to kMaxIconBytes
// bytes is read, and no further than one byte past the limit.
std::string ReadIconFile(const std::string& path) {
  try {
    return codec::ReadFileAtMost(path, kMaxIconBytes);
  } catch (const std::length_error& e) {
    throw std::length_error(std::string("UpdateBuddyIcon: icon larger than 65521 bytes (") + e.what() + ")");
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("UpdateBuddyIcon: ") + e.what());
  }
}

// The whole web fetch, from the connect to the reply's last byte, has
// iconFetchSeconds (a negative value counts as 0).
std::chrono::milliseconds FetchTime(const IconContext& ctx) {
  return std::chrono::seconds(std::max(ctx.settings.iconFetchSeconds, 0));
}

void StopFetchTimer(const IconContext& ctx) {
  if (const TimerId timer = ctx.icons.FetchTimer()) ctx.net.CancelTimer(timer);
  ctx.icons.SetFetchTimer(0);
}

// The fetch is over, whatever its outcome: its time limit stops.
void EndFetch(const IconContext& ctx) {
  StopFetchTimer(ctx);
  ctx.icons.EndFetch();
}

void OnFetchTimer(const IconContext& ctx, TimerId id) {
  if (ctx.icons.FetchTimer() != id || ctx.icons.Fetch() == nullptr) return;
  ctx.icons.SetFetchTimer(0);
  ctx.icons.EndFetch();
  ctx.net.CloseIcon();
  ctx.events->Error("BART ERROR:the icon web fetch did not end within " + std::to_string(ctx.settings.iconFetchSeconds) +
                    " s");
}

void SendOnMain(const IconContext& ctx, const std::string& snac) { ctx.net.SendPacket(net::kMainIndex, 2, snac); }

// The buddy-art service's request: once its rates are acknowledged, what
// waits goes out.
core::ServiceRequest BuddyArtService(std::any payload) {
  return {core::Call<OnBuddyArtReady>, false, std::move(payload), core::Tell<OnWaitingServiceDropped>};
}

bool ServiceUp(const IconContext& ctx) {
  // The Ready step can outlast its connection, so the socket is asked as well.
  return ctx.icons.Service() == ServiceStep::Ready && ctx.net.IsConnected(ctx.icons.ServiceIndex());
}

// One download at a time (the next when the previous one is answered); the
// connection paces the requests by the rate class the service gave 10,04.
void SendNextDownload(const IconContext& ctx) {
  IconState& s = ctx.icons;
  if (s.InFlight() || !s.HasQueuedDownload()) return;
  const Download& d = s.StartNextDownload();
  ctx.net.SendPacket(s.ServiceIndex(), 2, BuildIconDownload(d.userName, d.hash));
}

// The service is gone before it answered: every download under way or
// waiting ends with IncomingNoIcon, and the next GetBuddyIcon asks again.
void DropService(const IconContext& ctx) {
  // A connection that opens at the recorded index later is not the
  // buddy-art service's.
  const int index = ctx.icons.ServiceIndex();
  if (ctx.icons.Service() == ServiceStep::Opening && ctx.requests.PayloadAt<BuddyArtRequest>(index) != nullptr)
    ctx.requests.Erase(index);
  for (const Download& d : ctx.icons.DropService()) ctx.events->IncomingNoIcon(d.userName);
}

// Everything that waits for the service goes out on the ready connection:
// the upload when the server wants it, the custom items, then the downloads
// one at a time (the next when the previous one is answered).
void Flush(const IconContext& ctx) {
  IconState& s = ctx.icons;
  const int index = s.ServiceIndex();
  if (s.Upload() == UploadStep::Wanted) {
    // Marked first, so another Flush does not send the same icon twice.
    s.SetUpload(UploadStep::Sent);
    ctx.net.SendPacket(index, 2, BuildIconUpload(s.PendingUpload()));
  }
  // Taking the items empties their queue, so each is sent by one Flush only.
  for (const CustomItem& item : s.TakeCustomItems()) ctx.net.SendPacket(index, 2, BuildCustomUpload(item.type, item.value));
  SendNextDownload(ctx);
}

// Opens the buddy-art service once; what waits for it goes out when it is
// ready.
void UseService(const IconContext& ctx) {
  IconState& s = ctx.icons;
  if (ServiceUp(ctx)) {
    Flush(ctx);
    return;
  }
  if (s.Service() == ServiceStep::Opening) return;
  if (s.Service() == ServiceStep::Ready) s.ServiceLost();
  // During a reconnection the request waits for the new session, which
  // asks for it once it is up.
  const std::optional<int> index = signon::AskForService(ctx.net, ctx.settings, ctx.requests, codec::family::kBart,
                                                         BuddyArtService(BuddyArtRequest{}));
  s.ServiceOpening(index.value_or(IconState::kServiceWaits));
}

void FetchFromService(const IconContext& ctx, const std::string& userName) {
  // The service is asked by hash, and the hash comes from the buddy's presence; without one there
  // is nothing to ask for.
  const std::optional<std::string> hash = ctx.icons.HashOf(userName);
  if (!hash) {
    ctx.events->IncomingNoIcon(userName);
    return;
  }
  if (!ctx.icons.QueueDownload({userName, *hash}))
    throw std::length_error("GetBuddyIcon: too many icon downloads waiting");
  UseService(ctx);
}

// The reply is reported under the user the fetch asked for.
void FinishFetch(const IconContext& ctx, const WebReply::Result& r) {
  if (r.outcome == WebReply::Outcome::NeedMore) return;
  const std::string user = ctx.icons.FetchUser();
  EndFetch(ctx);
  switch (r.outcome) {
    case WebReply::Outcome::NeedMore:
      return;
    case WebReply::Outcome::Icon:
      ctx.events->IncomingBuddyIcon(user, r.body);
      return;
    case WebReply::Outcome::NoIcon:
      ctx.events->IncomingNoIcon(user);
      return;
    case WebReply::Outcome::Failed:
      ctx.net.CloseIcon();
      ctx.events->Error("BART ERROR:" + r.error);
      return;
  }
}

}  // namespace

void UpdateBuddyIcon(const IconContext& ctx, const std::string& icon, bool isPath) {
  std::string bytes = isPath ? ReadIconFile(icon) : icon;
  // Checked before the state changes, so an icon that is too large leaves the earlier pending one
  // in place.
  if (bytes.size() > kMaxIconBytes) throw std::length_error("UpdateBuddyIcon: icon larger than 65521 bytes");
  std::string hash = codec::Md5Digest(bytes);
  // Built while the hash is still here, since the next line moves it away. An empty icon names the
  // default digest, not the MD5 of nothing.
  const std::string item = BuildIconItemUpdate(bytes.empty() ? DefaultItemDigest() : std::string_view(hash));
  ctx.icons.QueueUpload(std::move(bytes), std::move(hash));
  SendOnMain(ctx, item);
}

void BARTSend(const IconContext& ctx, std::int32_t type, const std::string& value) {
  BuildCustomUpload(type, value);  // throws for what one upload cannot carry
  const std::string item = BuildIconItemUpdate(ctx.icons.HasPendingUpload() ? std::string_view(ctx.icons.PendingHash())
                                                                            : DefaultItemDigest());
  if (!ctx.icons.QueueCustomItem({type, value})) throw std::length_error("BARTSend: too many custom items waiting");
  if (ServiceUp(ctx)) {
    Flush(ctx);
  } else if (ctx.icons.Service() != ServiceStep::Opening) {
    core::RegisterServiceRequest(ctx.net, ctx.requests, BuddyArtService(CustomItemRequest{type, value}));
  }
  SendOnMain(ctx, item);
}

void SendIconRequest(const IconContext& ctx, const std::string& userName, const std::string& message) {
  const codec::EncodedText text = core::OutgoingText(ctx.settings.textEncoding, message, "message");
  ctx.icons.ExpectIconFrom(userName);
  SendOnMain(ctx, messaging::BuildIconRequest(codec::NewMessageCookie(), userName, text.bytes, text.charset));
}

void GetBuddyIcon(const IconContext& ctx, const std::string& userName, const std::string& host, int port) {
  const std::string& where = host.empty() ? ctx.settings.iconWebHost : host;
  if (where.empty()) {
    ctx.icons.ExpectIconFrom(userName);
    FetchFromService(ctx, userName);
    return;
  }
  if (port < 1 || port > 65535) throw std::out_of_range("GetBuddyIcon: port out of range");
  // An https:// host is fetched over TLS; every fetch goes through the proxy.
  const WebHost web = ParseWebHost(where, static_cast<std::uint16_t>(port));
  const ConnectOptions options = signon::WebConnectOptions(ctx.settings, web.tls);
  ctx.icons.ExpectIconFrom(userName);
  StopFetchTimer(ctx);
  ctx.icons.StartFetch(ctx.settings.iconReplyLimit, userName, web.tls);
  try {
    ctx.net.ConnectIcon(web.host, web.port, options);
  } catch (...) {
    ctx.icons.EndFetch();  // no fetch is left waiting for a connect that was never made
    throw;
  }
  auto id = std::make_shared<TimerId>(0);
  *id = ctx.net.StartTimer(kIconSocketIndex, FetchTime(ctx), [ctx, id] { OnFetchTimer(ctx, *id); });
  ctx.icons.SetFetchTimer(*id);
}

void OnExtendedStatus(const IconContext& ctx, int, const codec::SnacView& snac) {
  IconState& s = ctx.icons;
  if (!s.HasPendingUpload() || s.Decided()) return;
  const BartId id = ParseExtendedStatus(snac.body);
  // A status about another hash leaves the upload undecided, so the matching one still counts when
  // it comes.
  if (id.hash != s.PendingHash()) return;
  s.Decide();
  // Flags 0x41 contain the 0x40 bit and ask for the upload; flags 0x01 do not, and mean that the
  // server has the icon.
  if ((id.flags & kUploadWanted) != 0) {
    // If the list acknowledgement came first, the step is already Wanted and the service has been
    // asked for.
    if (s.Upload() == UploadStep::Waiting) {
      s.SetUpload(UploadStep::Wanted);
      UseService(ctx);
    }
    return;
  }
  // Wanted is included to stop an upload still waiting for the service: Done keeps Flush from
  // sending it. After Sent, the result comes from OnUploadReply instead.
  if (s.Upload() == UploadStep::Waiting || s.Upload() == UploadStep::Wanted) {
    s.SetUpload(UploadStep::Done);
    ctx.events->AdminResult(kIconUploadResult, true);
  }
}

void OnStoredListAck(const IconContext& ctx, int, const codec::SnacView&) {
  IconState& s = ctx.icons;
  // Whichever comes first, this acknowledgement or a 01,21, moves the upload on; in the other
  // steps it changes nothing.
  if (s.Upload() != UploadStep::Waiting) return;
  s.SetUpload(UploadStep::Wanted);
  UseService(ctx);
}

void OnMainServiceError(const IconContext& ctx, int, const codec::SnacView&) {
  // The error does not say which request failed, so it is taken as a refusal only while the
  // service is being opened.
  if (ctx.icons.Service() == ServiceStep::Opening) DropService(ctx);
}

void OnServiceRedirect(const IconContext& ctx, int, const codec::SnacView& snac) {
  // The redirect concerns this request only if the connection about to open gets the recorded
  // index.
  if (ctx.icons.Service() != ServiceStep::Opening || ctx.net.NextIndex() != ctx.icons.ServiceIndex()) return;
  const codec::TlvChain tlvs = codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient);
  const std::optional<std::string_view> family = tlvs.Find(0x000D);
  if (!family || family->size() != 2) return;
  // High byte first: 00 10 gives 0x0010. The casts keep bytes from 0x80 up from being
  // sign-extended.
  const auto id = static_cast<std::uint16_t>((static_cast<unsigned char>((*family)[0]) << 8) |
                                             static_cast<unsigned char>((*family)[1]));
  // The next connection belongs to another service, so the recorded index is no longer ours. A
  // matching family leaves the step at Opening until OnServiceReady.
  if (id != codec::family::kBart) DropService(ctx);
}

void OnServiceConnectionLost(const IconContext& ctx, int index) {
  const IconState& s = ctx.icons;
  // While opening, the index compared is the recorded one, so a connection that fails before it is
  // ready also ends the wait.
  if (s.Service() == ServiceStep::None || index != s.ServiceIndex()) return;
  DropService(ctx);
}

void OnWaitingServiceDropped(const IconContext& ctx) {
  if (ctx.icons.Service() == ServiceStep::Opening && ctx.icons.ServiceIndex() == IconState::kServiceWaits)
    DropService(ctx);
}

void OnSessionLost(const IconContext& ctx, bool keepWaiting) {
  const IconState& s = ctx.icons;
  if (s.Service() == ServiceStep::None) return;
  if (keepWaiting && s.ServiceIndex() == IconState::kServiceWaits) return;
  DropService(ctx);
}

void OnServiceReady(const IconContext& ctx, int index) {
  // Must come before Flush, which sends on the index stored here.
  ctx.icons.ServiceReady(index);
  Flush(ctx);
}

void OnBuddyArtReady(const IconContext& ctx, int index, const codec::SnacView&) { OnServiceReady(ctx, index); }

void OnUploadReply(const IconContext& ctx, int, const codec::SnacView& snac) {
  const UploadReply reply = ParseUploadReply(snac.body);
  // The result is reported in whatever step the upload is: custom items go out as 10,02 too and
  // have no step of their own.
  if (ctx.icons.Upload() == UploadStep::Sent) ctx.icons.SetUpload(UploadStep::Done);
  ctx.events->AdminResult(kIconUploadResult, reply.code == 0);
}

void OnDownloadReply(const IconContext& ctx, int, const codec::SnacView& snac) {
  const DownloadReply reply = ParseDownloadReply(snac.body);
  if (const std::optional<Download>& waiting = ctx.icons.InFlight();
      waiting && (!codec::SameName(reply.userName, waiting->userName) || reply.id.hash != waiting->hash)) {
    throw std::runtime_error("a buddy-art reply for " + reply.userName + " while the download of " +
                             waiting->userName + "'s icon waits; ignored");
  }
  const std::optional<Download> asked = ctx.icons.FinishInFlight();
  const std::string& name = asked ? asked->userName : reply.userName;
  SendNextDownload(ctx);
  if (reply.icon.empty())
    ctx.events->IncomingNoIcon(name);
  else
    ctx.events->IncomingBuddyIcon(name, reply.icon);
}

void OnServiceError(const IconContext& ctx, int index, const codec::SnacView&) {
  if (index != ctx.icons.ServiceIndex()) return;
  const std::optional<Download> asked = ctx.icons.FinishInFlight();
  SendNextDownload(ctx);
  // With no download under way the error ends nothing the host is waiting for, so no event is
  // raised.
  if (asked) ctx.events->IncomingNoIcon(asked->userName);
}

void StopIconWaits(const IconContext& ctx) noexcept {
  if (const TimerId timer = ctx.icons.FetchTimer()) ctx.net.CancelTimer(timer);
  ctx.icons.SetFetchTimer(0);
}

std::string NoteArrival(IconState& icons, const codec::UserInfo& user) {
  const std::optional<std::string_view> ids = user.tlvs.Find(codec::kTlvIconIds);
  if (!ids) return {};
  std::optional<std::string> hash = IconHashOf(*ids);
  if (!hash) return {};
  icons.RememberHash(user.screenName, *hash);
  return std::move(*hash);
}

// Until the next arrival names a hash, GetBuddyIcon through the service ends at once with
// IncomingNoIcon.
void NoteDeparture(IconState& icons, const std::string& userName) { icons.ForgetHash(userName); }

void OnIconSocketConnected(const IconContext& ctx) {
  if (ctx.icons.Fetch() == nullptr) return;
  // Over TLS the request goes to the host itself (origin form); in the
  // clear to a host other than the icon web host, as to an HTTP proxy.
  std::string webHost;
  if (!ctx.icons.FetchSecure()) {
    try {
      webHost = ParseWebHost(ctx.settings.iconWebHost, 80).host;
    } catch (const std::invalid_argument&) {
      webHost = ctx.settings.iconWebHost;
    }
  }
  ctx.net.SendIcon(BuildWebRequest(ctx.net.IconRemoteHost(), webHost, ctx.icons.FetchUser()));
}

void OnIconSocketData(const IconContext& ctx, std::string_view chunk) {
  if (WebReply* fetch = ctx.icons.Fetch()) FinishFetch(ctx, fetch->Feed(chunk));
}

void OnIconSocketClosed(const IconContext& ctx) {
  // A close after the fetch has finished finds no parser and is ignored.
  if (WebReply* fetch = ctx.icons.Fetch()) FinishFetch(ctx, fetch->End());
}

void OnIconSocketError(const IconContext& ctx, const std::string& description) {
  EndFetch(ctx);
  ctx.events->Error("BART ERROR:" + description);
}

// The block's TLV 0x2711: checksum, length and time stamp (12 bytes), then
// the icon.  It is reported under its sender: spelled as the host asked
// when the sender is the user last asked with SendIconRequest or
// GetBuddyIcon, as the server wrote it otherwise.
void OnIconRendezvous(const IconContext& ctx, const rendezvous::RendezvousMessage& message) {
  constexpr std::size_t kIconHeader = 12;
  const std::string_view value = message.block.Extension();
  const std::string icon(value.size() > kIconHeader ? value.substr(kIconHeader) : std::string_view());
  const std::string& asked = ctx.icons.IconUser();
  const std::string& user =
      !asked.empty() && codec::SameName(asked, message.SenderName()) ? asked : message.SenderName();
  if (icon.empty())
    ctx.events->IncomingNoIcon(user);
  else
    ctx.events->IncomingBuddyIcon(user, icon);
}

}  // namespace tolvane::icons
