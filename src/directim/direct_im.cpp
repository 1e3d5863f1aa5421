// The peer table's entries through their life: proposed (by us, listening;
// or to us), connecting, connected.  A connection accepted on our listening
// socket counts only once its first frame carries the entry's cookie;
// every frame is cut by its header, whatever pieces the socket hands over.
//
// Nothing waits forever: an unanswered proposal (ours or theirs) is
// forgotten after its lifetime, when its sender signs off, or when the
// table is full and it is the oldest; a connection to our listener has the
// handshake time to show its cookie, and a connect of ours as long to
// complete.
#include "directim/direct_im.hpp"
#include "directim/rows.hpp"

#include "codec/bytes.hpp"
#include "codec/files.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "core/text_mode.hpp"
#include "directim/odc2_packets.hpp"
#include "net/connection_table.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/listener.hpp"
#include "rendezvous/rendezvous_packets.hpp"
#include "rendezvous/waits.hpp"

#include <tolvane/text.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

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
// An inbox emptied after a frame larger than this gives its storage back.
constexpr std::size_t kKeptInboxBytes = std::size_t{64} << 10;

void SendMain(const DirectImContext& ctx, const std::string& snac) { ctx.net.SendPacket(net::kMainIndex, 2, snac); }

void Diagnose(const DirectImContext& ctx, int index, const std::string& reason) {
  if (ctx.settings.diagnostics) ctx.settings.diagnostics(Diagnostic{index, "peer", reason});
}

std::string Seconds(int seconds) { return std::to_string(seconds) + " s"; }

void ReleaseInbox(PeerEntry& e) { std::string().swap(e.inbox); }

// A proposal nobody has answered yet: ours while nobody has shown our
// cookie on the listener, or theirs while we have not accepted it.
bool Unanswered(const PeerEntry& e) { return !e.established && (e.listening || e.socketIndex < 2); }
bool Ours(const PeerEntry& e) { return e.listening; }

// --- waits ----------------------------------------------------------------------

void StopWait(const DirectImContext& ctx, PeerEntry& e) {
  if (e.timer != 0) ctx.net.CancelTimer(std::exchange(e.timer, 0));
}

void OnEntryWaitOver(const DirectImContext& ctx, int entryId, TimerId id);

// The entry's wait (its proposal's lifetime, or our connect), replacing the
// one it had.
void StartWait(const DirectImContext& ctx, PeerEntry& e, std::chrono::milliseconds delay) {
  StopWait(ctx, e);
  auto id = std::make_shared<TimerId>(0);
  const int entryId = e.id;
  *id = ctx.net.StartTimer(e.socketIndex >= 2 ? e.socketIndex : net::kMainIndex, delay,
                           [ctx, entryId, id] { OnEntryWaitOver(ctx, entryId, *id); });
  e.timer = *id;
}

void StartLifetime(const DirectImContext& ctx, PeerEntry& e) {
  StartWait(ctx, e, rendezvous::WaitOf(ctx.settings.proposalLifetimeSeconds));
}

// Closes one connection not checked yet, and stops its handshake wait.
void DropCandidate(const DirectImContext& ctx, PeerEntry& e, int index) {
  for (auto it = e.candidates.begin(); it != e.candidates.end(); ++it) {
    if (it->index != index) continue;
    if (it->timer != 0) ctx.net.CancelTimer(it->timer);
    e.candidates.erase(it);
    ctx.net.Discard(index);
    return;
  }
}

void DropAllCandidates(const DirectImContext& ctx, PeerEntry& e) {
  for (const PeerCandidate& c : std::exchange(e.candidates, {})) {
    if (c.timer != 0) ctx.net.CancelTimer(c.timer);
    ctx.net.Discard(c.index);
  }
}

// Closes the entry's sockets (connection or listener, and every connection
// not checked yet), stops its waits and forgets it.
void Forget(const DirectImContext& ctx, PeerEntry& e) {
  StopWait(ctx, e);
  DropAllCandidates(ctx, e);
  if (e.socketIndex >= 2) ctx.net.Discard(e.socketIndex);
  ctx.peers.Remove(e.id);
}

PeerEntry& Entry(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr) throw std::invalid_argument("no direct IM with " + userName);
  return *e;
}

// Our proposal with that cookie (the listening entry), null when none.
PeerEntry* OurProposal(const DirectImContext& ctx, const std::string& cookie) {
  return ctx.peers.FindFirst([&](const PeerEntry& e) { return e.listening && e.cookie == cookie; });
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

// The entry's wait ran out: an unanswered proposal is forgotten (ours with
// an Error, since the host waits for its outcome), a connect of ours that
// has not completed fails.
void OnEntryWaitOver(const DirectImContext& ctx, int entryId, TimerId id) {
  PeerEntry* e = ctx.peers.FindById(entryId);
  if (e == nullptr || e->timer != id) return;
  e->timer = 0;
  const std::string name = e->screenName;
  if (Unanswered(*e)) {
    const bool ours = Ours(*e);
    Forget(ctx, *e);
    const std::string life = Seconds(ctx.settings.proposalLifetimeSeconds);
    if (ours)
      ctx.events->Error("the direct-IM proposal to " + name + " was not answered within " + life + " and is withdrawn");
    else
      Diagnose(ctx, net::kMainIndex, "the direct-IM proposal from " + name + " was not answered within " + life +
                                         " and is forgotten");
  } else if (!e->established && e->socketIndex >= 2) {
    CloseWithError(ctx, e->socketIndex,
                   "the connection was not made within " + Seconds(ctx.settings.peerHandshakeSeconds));
  }
}

// A full table makes room for one more entry: the oldest unanswered
// proposal goes.  With none to go, Add refuses the new entry.
void MakeRoom(const DirectImContext& ctx) {
  if (!ctx.peers.Full()) return;
  PeerEntry* oldest = ctx.peers.FindFirst(Unanswered);
  if (oldest == nullptr) return;
  const std::string name = oldest->screenName;
  const bool ours = Ours(*oldest);
  Forget(ctx, *oldest);
  Diagnose(ctx, net::kMainIndex,
           "the peer table is full: the oldest unanswered proposal (" + std::string(ours ? "ours to " : "from ") + name +
               ") made room");
  if (ours) ctx.events->Error("the direct-IM proposal to " + name + " was withdrawn: the peer table is full");
}

// A connection to our listener has had its handshake time without showing
// its cookie.
void OnCandidateWaitOver(const DirectImContext& ctx, int index, TimerId id) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  PeerCandidate* c = e ? e->Candidate(index) : nullptr;
  if (c == nullptr || c->timer != id) return;
  c->timer = 0;
  DropCandidate(ctx, *e, index);
  Diagnose(ctx, index, "a connection to the direct-IM listener sent no greeting within " +
                           Seconds(ctx.settings.peerHandshakeSeconds) + " and was closed");
}

// --- frames -----------------------------------------------------------------------

// A message's text in the text mode (Utf8: decoded by the header's
// encoding word); IncomingMessage follows IncomingDCMessage.  An embedded
// file's bytes stay as they are.
void Deliver(const DirectImContext& ctx, const std::string& sender, const std::string& frame) {
  const Odc2View v = ReadOdc2Frame(frame);
  if (v.payload.empty()) return;  // typing and greeting frames
  if (std::optional<DirectImFile> file = ParseEmbeddedFile(v.payload)) {
    ctx.events->IncomingDCFile(sender, file->name, file->data);
    return;
  }
  const std::string text =
      core::IncomingText(ctx.settings.textEncoding, v.payload, codec::CharsetFromWord(v.encoding));
  ctx.events->IncomingDCMessage(sender, text);
  ctx.events->IncomingMessage(sender, PlainText(text), text, v.encoding, false, false, 0);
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
    if (!size) {
      if (e->inbox.empty() && e->inbox.capacity() > kKeptInboxBytes) ReleaseInbox(*e);
      return;
    }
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
void ReceiveUnchecked(const DirectImContext& ctx, PeerEntry& e, PeerCandidate& c, std::string_view chunk) {
  const int index = c.index;
  c.bytes += chunk;
  try {
    (void)Odc2FrameSize(c.bytes, ctx.settings.directImPayloadLimit);
  } catch (const std::runtime_error& bad) {
    DropCandidate(ctx, e, index);
    throw std::runtime_error(std::string("a connection to the direct-IM listener was closed: ") + bad.what());
  }
  constexpr std::size_t kCookieAt = 12;
  if (c.bytes.size() < kCookieAt + 8) return;
  if (std::string_view(c.bytes).substr(kCookieAt, 8) != e.cookie) {
    DropCandidate(ctx, e, index);
    throw std::runtime_error("a connection to the direct-IM listener sent another cookie and was closed");
  }
  // The peer: its handshake is over; the listener, the proposal's lifetime
  // and every other unchecked connection go.
  if (c.timer != 0) ctx.net.CancelTimer(c.timer);
  e.inbox = std::move(c.bytes);
  std::erase_if(e.candidates, [index](const PeerCandidate& other) { return other.index == index; });
  DropAllCandidates(ctx, e);
  StopWait(ctx, e);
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
  const codec::EncodedText text = core::OutgoingText(ctx.settings.textEncoding, message, "message");
  if (text.bytes.size() > ctx.settings.directImPayloadLimit)
    throw std::length_error("a direct IM is over the frame limit");
  SendODC2Packet(ctx, userName, BuildMessageFrame(e.cookie, userName, text.bytes, text.charset));
}

void SetDCTyping(const DirectImContext& ctx, const std::string& userName, int status) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr) return;
  SendODC2Packet(ctx, userName, BuildTypingFrame(e->cookie, e->screenName, status));
}

// The file is looked at before it is read, and read no further than the
// frame can carry.  A path that is no file fails before the name is looked
// up.
void SendDCFile(const DirectImContext& ctx, const std::string& userName, const std::string& filePath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filePath, ec)) throw std::runtime_error("cannot read the file " + filePath);
  const std::string fileName = std::filesystem::path(filePath).filename().string();
  const std::size_t overhead = BuildEmbeddedFileText(fileName, {}).size() + 24;
  const std::size_t limit = ctx.settings.directImPayloadLimit;
  const PeerEntry& e = Entry(ctx, userName);
  std::string content;
  try {
    content = codec::ReadFileAtMost(filePath, limit > overhead ? limit - overhead : 0, codec::EmptyFile::Allow);
  } catch (const std::length_error&) {
    throw std::length_error("the file " + filePath + " is over the direct-IM frame limit");
  } catch (const std::runtime_error& bad) {
    throw std::runtime_error("cannot read the file " + filePath + " (" + bad.what() + ")");
  }
  const std::string payload = BuildEmbeddedFileText(fileName, content);
  if (payload.size() > limit) throw std::length_error("the file " + filePath + " is over the direct-IM frame limit");
  SendODC2Packet(ctx, userName, BuildMessageFrame(e.cookie, e.screenName, payload));
}

void CloseDCConnection(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr || e->socketIndex < 2) return;
  try {
    Forget(ctx, *e);
  } catch (...) {
    // Closing is best effort; the entry goes whatever the socket did (a
    // wait it still had finds no entry when it runs out).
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
  PeerEntry* added = nullptr;
  try {
    MakeRoom(ctx);
    added = &ctx.peers.Add(std::move(entry));
  } catch (...) {
    ctx.net.Discard(index);
    throw;
  }
  StartLifetime(ctx, *added);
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
  ReleaseInbox(*e);
  ctx.net.Connect(e->socketIndex, e->ip, static_cast<std::uint16_t>(e->port), &kConnectionOwner);
  // Answered: the proposal's lifetime gives way to the connect's wait.
  StartWait(ctx, *e, rendezvous::WaitOf(ctx.settings.peerHandshakeSeconds));
}

void RejectDirectIM(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry& e = Entry(ctx, userName);
  const std::string cookie = e.cookie;
  const std::string name = e.screenName;
  Forget(ctx, e);
  SendMain(ctx, BuildRendezvousRefusal(cookie, name, kRefuseDirectIm));
}

void ForgetDirectIMProposal(const DirectImContext& ctx, const std::string& cookie) {
  PeerEntry* e = OurProposal(ctx, cookie);
  if (e != nullptr && !e->established) Forget(ctx, *e);
}

void ForgetProposalsFrom(const DirectImContext& ctx, const std::string& userName) {
  PeerEntry* e = ctx.peers.FindByName(userName);
  if (e == nullptr || Ours(*e) || !Unanswered(*e)) return;
  const std::string name = e->screenName;
  Forget(ctx, *e);
  Diagnose(ctx, net::kMainIndex, "the direct-IM proposal from " + name + " is forgotten: " + name + " signed off");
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
        MakeRoom(ctx);
        PeerEntry fresh;
        fresh.screenName = sender;
        e = &ctx.peers.Add(std::move(fresh));
      } else {
        DropAllCandidates(ctx, *e);
        if (e->socketIndex >= 2) ctx.net.Discard(e->socketIndex);
        e->socketIndex = 0;
        e->listening = false;
        e->established = false;
        ReleaseInbox(*e);
      }
      e->cookie = cookie;
      e->ip = b.ConnectAddress();
      e->port = b.Port();
      StartLifetime(ctx, *e);
      ctx.events->IncomingDCRequest(sender);
      break;
    }
    case kCancel: {
      // Only the proposal's peer, naming its cookie, cancels it.
      PeerEntry* e = ctx.peers.FindByName(sender);
      if (e == nullptr || e->cookie != cookie)
        throw std::runtime_error("a direct-IM cancel from " + sender + " names no proposal of theirs; ignored");
      if (!e->established) Forget(ctx, *e);
      ctx.events->DCRejected(sender);
      break;
    }
    default:
      // An acceptance: the peer connects to our listener.
      break;
  }
}

bool OnDirectImRefusal(const DirectImContext& ctx, const std::string& cookie, const std::string& name) {
  PeerEntry* e = OurProposal(ctx, cookie);
  if (e == nullptr) return false;
  if (!codec::SameName(e->screenName, name))
    throw std::runtime_error("a refusal of our direct-IM proposal to " + e->screenName + " came from " + name +
                             "; ignored");
  if (!e->established) Forget(ctx, *e);
  ctx.events->DCRejected(name);
  return true;
}

void CloseAllPeers(const DirectImContext& ctx) noexcept {
  for (const TimerId timer : ctx.peers.Timers()) ctx.net.CancelTimer(timer);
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
  if (PeerCandidate* c = e->Candidate(index)) {
    ReceiveUnchecked(ctx, *e, *c, chunk);
    return;
  }
  if (e->socketIndex != index || (e->listening && !e->established)) return;
  e->inbox += chunk;
  DrainInbox(ctx, index);
}

void OnPeerConnected(const DirectImContext& ctx, int index) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr || e->socketIndex != index) return;
  StopWait(ctx, *e);
  const std::string name = e->screenName;
  if (!e->listening) SendODC2Packet(ctx, name, BuildGreetingFrame(e->cookie, e->screenName));
  if ((e = ctx.peers.FindBySocket(index)) == nullptr) return;
  e->established = true;
  ctx.events->DCEstablished(name);
}

// Each connection to the listener has the handshake time to show its
// cookie; when every slot is taken, the oldest of them makes room.
void OnPeerConnectionRequest(const DirectImContext& ctx, int index, RequestId request) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr || e->socketIndex != index || !e->listening || e->established) return;
  if (e->candidates.size() >= kMaxUncheckedConnections) {
    const int oldest = e->candidates.front().index;
    DropCandidate(ctx, *e, oldest);
    Diagnose(ctx, oldest, "a connection to the direct-IM listener that had not greeted was closed to make room for another");
  }
  const int accepted = ctx.net.NextIndex();
  ctx.net.Accept(accepted, request, &kConnectionOwner);
  auto id = std::make_shared<TimerId>(0);
  *id = ctx.net.StartTimer(accepted, rendezvous::WaitOf(ctx.settings.peerHandshakeSeconds),
                           [ctx, accepted, id] { OnCandidateWaitOver(ctx, accepted, *id); });
  e->candidates.push_back(PeerCandidate{accepted, {}, *id});
}

bool OnPeerClosed(const DirectImContext& ctx, int index) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr || !e->HasCandidate(index)) return false;
  DropCandidate(ctx, *e, index);
  return true;
}

void OnPeerConnectionClosed(const DirectImContext& ctx, int index) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e != nullptr && e->socketIndex == index) ReleaseInbox(*e);
}

void OnPeerSocketError(const DirectImContext& ctx, int index, const std::string& description) {
  PeerEntry* e = ctx.peers.FindBySocket(index);
  if (e == nullptr) return;
  if (e->HasCandidate(index)) {
    DropCandidate(ctx, *e, index);
    Diagnose(ctx, index, "a connection to the direct-IM listener failed: " + description);
    return;
  }
  CloseWithError(ctx, index, description);
}

}  // namespace tolvane::directim
