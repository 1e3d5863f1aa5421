// The peer table's entries through their life: proposed (by us, listening;
// or to us), connecting, connected.  A connection accepted on our listening
// socket counts only once its first frame carries the entry's cookie;
// every frame is cut by its header, whatever pieces the socket hands over.
#include "directim/direct_im.hpp"
#include "directim/rows.hpp"

#include "codec/bytes.hpp"
#include "codec/files.hpp"
#include "codec/random.hpp"
#include "net/connection_table.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/listener.hpp"
#include "directim/odc2_packets.hpp"
#include "rendezvous/rendezvous_packets.hpp"

#include <filesystem>
#include <stdexcept>

namespace tolvane::directim {

using rendezvous::BuildDirectImAcceptance;
using rendezvous::BuildDirectImProposal;
using rendezvous::BuildRendezvousRefusal;
using rendezvous::CapabilityBytes;
using rendezvous::RendezvousBlock;
using rendezvous::kCancel;
using rendezvous::kDirectImGuid;
using rendezvous::kProposal;
using rendezvous::kRefuseDirectIm;
namespace {

constexpr std::size_t kMaxUncheckedConnections = 8;

void SendMain(const DirectImContext& ctx, const std::string& snac) { ctx.net.SendPacket(net::kMainIndex, 2, snac); }

// Closes the entry's sockets (connection or listener, and every connection
// not checked yet) and forgets it.
void Forget(const DirectImContext& ctx, PeerEntry& e) {
  for (const auto& [index, bytes] : e.candidates) ctx.net.Discard(index);
  if (e.socketIndex >= 2) ctx.net.Discard(e.socketIndex);
  ctx.peers.Remove(e.id);
}

PeerEntry& Entry(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr) throw std::invalid_argument("no direct IM with " + userName);
  return *e;
}

// Busy: a connection is up or under way on the entry's socket.
bool Busy(const DirectImContext& ctx, const PeerEntry& e) {
  if (e.socketIndex < 2 || (e.listening && !e.established)) return false;
  const SocketState s = ctx.net.StateOf(e.socketIndex);
  return s != SocketState::Closed && s != SocketState::Error;
}

void CloseWithError(const DirectImContext& ctx, int index, const std::string& reason) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  const std::string name = e ? e->screenName : std::string();
  if (e) Forget(ctx, *e);
  ctx.events->Error("direct IM connection with " + name + " closed: " + reason);
}

void Deliver(const DirectImContext& ctx, const std::string& sender, const std::string& frame) {
  const Odc2View v = ReadOdc2Frame(frame);
  if (v.payload.empty()) return;  // typing and greeting frames
  if (std::optional<DirectImFile> file = ParseEmbeddedFile(v.payload)) {
    ctx.events->IncomingDCFile(sender, file->name, file->data);
  } else {
    ctx.events->IncomingDCMessage(sender, std::string(v.payload));
  }
}

// Every whole frame of the connection's inbox, in order, each once.
void DrainInbox(const DirectImContext& ctx, int index) {
  for (;;) {
    PeerEntry* e = ctx.peers.FindBySocket(index);
    if (e == nullptr || e->socketIndex != index) return;
    std::optional<std::size_t> size;
    try {
      size = Odc2FrameSize(e->inbox, ctx.settings.directImPayloadLimit);
    } catch (const std::runtime_error& bad) {
      CloseWithError(ctx, index, bad.what());
      return;
    }
    if (!size) return;
    const std::string frame = e->inbox.substr(0, *size);
    e->inbox.erase(0, *size);
    if (ReadOdc2Frame(frame).cookie != e->cookie) {
      CloseWithError(ctx, index, "a frame carries another cookie");
      return;
    }
    const std::string sender = e->screenName;
    Deliver(ctx, sender, frame);  // may close or forget the entry
  }
}

// A connection accepted on our listener: the cookie of its first frame
// decides, as soon as the header has come as far as the cookie (so a
// stranger is never buffered beyond it).
void ReceiveUnchecked(const DirectImContext& ctx, PeerEntry& e, int index, std::string_view chunk) {
  std::string& bytes = e.candidates[index];
  bytes += chunk;
  try {
    (void)Odc2FrameSize(bytes, ctx.settings.directImPayloadLimit);
  } catch (const std::runtime_error& bad) {
    e.candidates.erase(index);
    ctx.net.Discard(index);
    throw std::runtime_error(std::string("a connection to the direct-IM listener was closed: ") + bad.what());
  }
  constexpr std::size_t kCookieAt = 12;
  if (bytes.size() < kCookieAt + 8) return;
  if (std::string_view(bytes).substr(kCookieAt, 8) != e.cookie) {
    e.candidates.erase(index);
    ctx.net.Discard(index);
    throw std::runtime_error("a connection to the direct-IM listener sent another cookie and was closed");
  }
  // The peer: the listener and every other unchecked connection go.
  e.inbox = std::move(bytes);
  e.candidates.erase(index);
  for (const auto& [other, ignored] : e.candidates) ctx.net.Discard(other);
  e.candidates.clear();
  if (e.socketIndex >= 2) ctx.net.Discard(e.socketIndex);
  e.socketIndex = index;
  e.established = true;
  const std::string name = e.screenName;
  ctx.events->DCEstablished(name);
  DrainInbox(ctx, index);
}

}  // namespace

// --- commands ---------------------------------------------------------------

void SendODC2Packet(const DirectImContext& ctx, const std::string& userName, const std::string& data) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr) return;
  if (!ctx.net.IsConnected(e->socketIndex) || (e->listening && !e->established)) {
    ctx.events->DataDropped(e->socketIndex, data);
    return;
  }
  ctx.net.SendRaw(e->socketIndex, BuildOdc2Frame(data));
}

void SendDCMessage(const DirectImContext& ctx, const std::string& userName, const std::string& message) {
  const PeerEntry& e = Entry(ctx, userName);
  if (message.size() > ctx.settings.directImPayloadLimit)
    throw std::length_error("a direct IM is over the frame limit");
  SendODC2Packet(ctx, userName, BuildMessageFrame(e.cookie, userName, message));
}

void SetDCTyping(const DirectImContext& ctx, const std::string& userName, int status) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr) return;
  SendODC2Packet(ctx, userName, BuildTypingFrame(e->cookie, e->screenName, status));
}

void SendDCFile(const DirectImContext& ctx, const std::string& userName, const std::string& filePath) {
  std::error_code ec;
  const std::filesystem::path path(filePath);
  if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("cannot read the file " + filePath);
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  if (ec) throw std::runtime_error("cannot read the file " + filePath);
  const PeerEntry& e = Entry(ctx, userName);
  const std::string fileName = path.filename().string();
  if (length + BuildEmbeddedFileText(fileName, {}).size() + 24 > ctx.settings.directImPayloadLimit)
    throw std::length_error("the file " + filePath + " is over the direct-IM frame limit");
  const std::string content = codec::ReadFileBytes(filePath);
  const std::string payload = BuildEmbeddedFileText(fileName, content);
  if (payload.size() > ctx.settings.directImPayloadLimit)
    throw std::length_error("the file " + filePath + " is over the direct-IM frame limit");
  SendODC2Packet(ctx, userName, BuildMessageFrame(e.cookie, e.screenName, payload));
}

void CloseDCConnection(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr || e->socketIndex < 2) return;
  try {
    Forget(ctx, *e);
  } catch (...) {
    // Closing is best effort; the entry goes whatever the socket did.
    if (PeerEntry* left = ctx.peers.FindByName(userName)) ctx.peers.Remove(left->id);
  }
}

void SendDirectIMRequest(const DirectImContext& ctx, const std::string& userName, const std::string& ip) {
  std::string cookie = codec::NewMessageCookie();
  ctx.props.lastMessageCookie = cookie;
  ProposeDirectIM(ctx, userName, ip, cookie);
}

void ProposeDirectIM(const DirectImContext& ctx, const std::string& userName, const std::string& ip,
                     const std::string& cookie) {
  (void)codec::IPToBin(ip);      // an address that cannot be written fails before anything happens
  (void)codec::PrefixByteLen(userName);
  if (PeerEntry* old = ctx.peers.FindByName(userName)) {
    // One entry per name: a proposal not answered yet is replaced, a
    // connection that is up stays and this proposal is refused.
    if (Busy(ctx, *old)) throw std::logic_error("a direct IM connection with " + userName + " is up already");
    Forget(ctx, *old);
  }
  const int index = ctx.net.NextIndex();
  const std::optional<std::uint16_t> port = rendezvous::ListenOnPickedPort(ctx.net, index, &kConnectionOwner);
  if (!port) {
    ctx.events->Error("no port could be bound to listen for a direct IM with " + userName);
    return;
  }
  PeerEntry entry;
  entry.screenName = userName;
  entry.cookie = cookie;
  entry.port = *port;
  entry.socketIndex = index;
  entry.listening = true;
  try {
    ctx.peers.Add(std::move(entry));
  } catch (...) {
    ctx.net.Discard(index);
    throw;
  }
  ctx.proposals.Remember(cookie, CapabilityBytes(kDirectImGuid));
  SendMain(ctx, BuildDirectImProposal(cookie, userName, ip, *port));
}

void AcceptDirectIM(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr || e->listening) return;
  SendMain(ctx, BuildDirectImAcceptance(e->cookie, e->screenName));
  e = ctx.peers.FindByName(userName);
  if (e == nullptr) return;
  if (e->socketIndex >= 2) ctx.net.Discard(e->socketIndex);
  e->socketIndex = ctx.net.NextIndex();
  e->listening = false;
  e->established = false;
  e->inbox.clear();
  ctx.net.Connect(e->socketIndex, e->ip, static_cast<std::uint16_t>(e->port), &kConnectionOwner);
}

void RejectDirectIM(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry& e = Entry(ctx, userName);
  const std::string cookie = e.cookie;
  const std::string name = e.screenName;
  Forget(ctx, e);
  SendMain(ctx, BuildRendezvousRefusal(cookie, name, kRefuseDirectIm));
}

void ForgetDirectIMProposal(const DirectImContext& ctx, const std::string& cookie) {
  PeerEntry* e = ctx.peers.FindByCookie(cookie);
  if (e != nullptr && e->listening && !e->established) Forget(ctx, *e);
}

// --- incoming rendezvous ----------------------------------------------------------

void OnDirectImRendezvous(const DirectImContext& ctx, const rendezvous::RendezvousMessage& m) {
  const RendezvousBlock& b = m.block;
  const std::string sender = m.SenderName();
  const std::string cookie(b.cookie);
  switch (b.type) {
    case kProposal: {
      PeerEntry* e = ctx.peers.FindByName(sender);
      if (e != nullptr && Busy(ctx, *e))
        throw std::runtime_error("a direct-IM proposal from " + sender + ", who is connected already");
      if (e == nullptr) {
        PeerEntry fresh;
        fresh.screenName = sender;
        e = &ctx.peers.Add(std::move(fresh));
      } else {
        for (const auto& [index, bytes] : e->candidates) ctx.net.Discard(index);
        e->candidates.clear();
        if (e->socketIndex >= 2) ctx.net.Discard(e->socketIndex);
        e->socketIndex = 0;
        e->listening = false;
        e->established = false;
        e->inbox.clear();
      }
      e->cookie = cookie;
      e->ip = b.ConnectAddress();
      e->port = b.Port();
      ctx.events->IncomingDCRequest(sender);
      break;
    }
    case kCancel: {
      PeerEntry* e = ctx.peers.FindByCookie(cookie);
      if (e != nullptr && !e->established) Forget(ctx, *e);
      ctx.events->DCRejected(sender);
      break;
    }
    default:
      // An acceptance: the peer connects to our listener.
      break;
  }
}

bool OnDirectImRefusal(const DirectImContext& ctx, const std::string& cookie, const std::string& name) {
  PeerEntry* e = ctx.peers.FindByCookie(cookie);
  if (e == nullptr || !e->listening) return false;
  if (!e->established) Forget(ctx, *e);
  ctx.events->DCRejected(name);
  return true;
}

void CloseAllPeers(const DirectImContext& ctx) noexcept {
  for (const auto& [name, sockets] : ctx.peers.Sockets()) {
    for (int index : sockets) {
      try {
        ctx.net.Discard(index);
      } catch (...) {
        // Sign-off closes what it can.
      }
    }
  }
  ctx.peers.Reset();
}

// --- socket notifications -----------------------------------------------------

void ReceiveDirectIM(const DirectImContext& ctx, int index, std::string_view chunk) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr) return;
  if (e->candidates.count(index) != 0) {
    ReceiveUnchecked(ctx, *e, index, chunk);
    return;
  }
  if (e->socketIndex != index || (e->listening && !e->established)) return;
  e->inbox += chunk;
  DrainInbox(ctx, index);
}

void OnPeerConnected(const DirectImContext& ctx, int index) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr || e->socketIndex != index) return;
  const std::string name = e->screenName;
  if (!e->listening) SendODC2Packet(ctx, name, BuildGreetingFrame(e->cookie, e->screenName));
  if ((e = ctx.peers.FindBySocket(index)) == nullptr) return;
  e->established = true;
  ctx.events->DCEstablished(name);
}

void OnPeerConnectionRequest(const DirectImContext& ctx, int index, RequestId request) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr || e->socketIndex != index || !e->listening || e->established) return;
  const int accepted = ctx.net.NextIndex();
  ctx.net.Accept(accepted, request, &kConnectionOwner);
  if (e->candidates.size() >= kMaxUncheckedConnections) {
    ctx.net.Discard(accepted);
    throw std::runtime_error("too many unchecked connections to the direct-IM listener");
  }
  e->candidates.emplace(accepted, std::string());
}

bool OnPeerClosed(const DirectImContext& ctx, int index) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr || e->candidates.count(index) == 0) return false;
  e->candidates.erase(index);
  ctx.net.Discard(index);
  return true;
}

}  // namespace tolvane::directim
