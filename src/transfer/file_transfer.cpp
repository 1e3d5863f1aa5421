#include "transfer/file_transfer.hpp"
#include "transfer/rows.hpp"

#include "codec/bytes.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "net/connection_table.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/listener.hpp"
#include "rendezvous/rendezvous_packets.hpp"
#include "rendezvous/waits.hpp"
#include "transfer/file_transfer_packets.hpp"
#include "transfer/oft2.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolvane::transfer {

using rendezvous::CapabilityBytes;
using rendezvous::RendezvousBlock;
using rendezvous::kCancel;
using rendezvous::kFileTransferGuid;
using rendezvous::kProposal;
namespace {

namespace fs = std::filesystem;

constexpr int kRendezvousChannel = 2;
constexpr std::size_t kChecksumSlice = std::size_t{1} << 20;

std::string Describe(const FileTransfer& t) {
  return "file transfer of " + t.fileName + (t.sending ? " to " : " from ") + t.peerName;
}

void Diagnose(const TransferContext& ctx, int index, const std::string& reason) {
  if (ctx.settings.diagnostics) ctx.settings.diagnostics(Diagnostic{index, "transfer", reason});
}

std::int32_t Percent(std::int64_t bytes, std::int64_t size) {
  return size == 0 ? 100 : static_cast<std::int32_t>(bytes * 100 / size);
}

std::uint32_t ChecksumOfFile(const std::string& path, const std::shared_ptr<std::atomic<bool>>& cancel) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path + " for its checksum");
  std::vector<char> slice(kChecksumSlice);
  oft2::Checksum sum;
  while (!cancel->load()) {
    in.read(slice.data(), static_cast<std::streamsize>(slice.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    sum.Update(std::string_view(slice.data(), n));
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path + " for its checksum");
  return sum.Value();
}

std::string Seconds(int seconds) { return std::to_string(seconds) + " s"; }

// --- waits -------------------------------------------------------------------

void StopWait(const TransferContext& ctx) {
  FileTransfer& t = ctx.transfer.Current();
  if (t.waitTimer) ctx.net.CancelTimer(*t.waitTimer);
  t.waitTimer.reset();
  t.wait = TransferWait::None;
}

void OnWaitOver(const TransferContext& ctx, TimerId id);

// The transfer's wait, replacing the one it had.
void StartWait(const TransferContext& ctx, TransferWait what, std::chrono::milliseconds delay) {
  StopWait(ctx);
  FileTransfer& t = ctx.transfer.Current();
  auto id = std::make_shared<TimerId>(0);
  *id = ctx.net.StartTimer(t.transferSocket >= 2 ? t.transferSocket : t.listenSocket, delay,
                           [ctx, id] { OnWaitOver(ctx, *id); });
  t.waitTimer = *id;
  t.wait = what;
}

// File bytes flow: the idle time runs from the last byte in either
// direction (noted as it passes, the timer looks at it when it runs out).
void StartIdleWait(const TransferContext& ctx) {
  ctx.transfer.Current().lastActivity = ctx.net.Now();
  StartWait(ctx, TransferWait::Idle, rendezvous::WaitOf(ctx.settings.transferIdleSeconds));
}
void NoteActivity(const TransferContext& ctx) {
  FileTransfer& t = ctx.transfer.Current();
  if (t.wait == TransferWait::Idle) t.lastActivity = ctx.net.Now();
}

void Finish(const TransferContext& ctx, const std::string& error);

void OnWaitOver(const TransferContext& ctx, TimerId id) {
  FileTransfer& t = ctx.transfer.Current();
  if (!t.waitTimer || *t.waitTimer != id) return;
  t.waitTimer.reset();
  const TransferWait what = std::exchange(t.wait, TransferWait::None);
  if (!ctx.transfer.Active()) return;
  switch (what) {
    case TransferWait::Prompt:
      Finish(ctx, Describe(t) + " failed: the sender sent no prompt within " +
                      Seconds(ctx.settings.peerHandshakeSeconds));
      return;
    case TransferWait::Answer:
      // The receiver is told the proposal is withdrawn, then the slot is free.
      ctx.net.SendPacket(net::kMainIndex, kRendezvousChannel,
                         rendezvous::BuildCancel(t.cookie, t.peerName, CapabilityBytes(kFileTransferGuid)));
      Finish(ctx, Describe(t) + " failed: " + t.peerName + " did not take the file within " +
                      Seconds(ctx.settings.proposalLifetimeSeconds));
      return;
    case TransferWait::Idle: {
      const std::chrono::milliseconds idle = rendezvous::WaitOf(ctx.settings.transferIdleSeconds);
      const std::chrono::milliseconds quiet = ctx.net.Now() - t.lastActivity;
      if (quiet < idle) {  // a byte passed meanwhile: the rest of the time from it
        StartWait(ctx, TransferWait::Idle, idle - quiet);
        return;
      }
      Finish(ctx, Describe(t) + " failed: nothing was sent or received for " +
                      Seconds(ctx.settings.transferIdleSeconds));
      return;
    }
    case TransferWait::None:
      return;
  }
}

// Closes every connection of the transfer and what it had open, stops its
// waits, removes an unfinished temporary file, and raises Error when error
// is not empty.
void Finish(const TransferContext& ctx, const std::string& error) {
  FileTransfer& t = ctx.transfer.Current();
  ctx.transfer.StopChecksum();
  if (t.checksumTimer) ctx.net.CancelTimer(*t.checksumTimer);
  t.checksumTimer.reset();
  StopWait(ctx);
  for (const RequestId request : std::exchange(t.waitingRequests, {})) {
    const int index = ctx.net.NextIndex();  // taken only to be closed
    ctx.net.Accept(index, request, &kConnectionOwner);
    ctx.net.Discard(index);
  }
  for (const TransferCandidate& c : t.candidates) {
    if (c.timer != 0) ctx.net.CancelTimer(c.timer);
    ctx.net.Discard(c.index);
  }
  t.candidates.clear();
  if (t.listenSocket >= 2) ctx.net.Discard(t.listenSocket);
  t.listenSocket = 0;
  if (t.transferSocket >= 2) ctx.net.Discard(t.transferSocket);
  t.transferSocket = 0;
  t.inFlight.clear();
  if (t.source.is_open()) t.source.close();
  t.part.Discard();
  t.phase = TransferPhase::Idle;
  if (!error.empty()) ctx.events->Error(error);
}

void EndRunningTransfer(const TransferContext& ctx) {
  if (!ctx.transfer.Active()) return;
  Finish(ctx, Describe(ctx.transfer.Current()) + " ended: a new transfer was started");
}

// Whether the checksum pass is over (its value or its failure is in).
bool ChecksumReady(const FileTransfer& t) {
  return t.fileChecksum || !t.checksum.valid() ||
         t.checksum.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::uint32_t FileChecksum(FileTransfer& t) {
  if (!t.fileChecksum) {
    t.fileChecksum = t.checksum.get();  // waits only when the pass is still running
    t.checksumCancel.reset();
  }
  return *t.fileChecksum;
}

// --- sending -----------------------------------------------------------------

// Hands chunks to the socket until the bound of chunks in flight is reached
// or the whole file is queued.
void Pump(const TransferContext& ctx) {
  FileTransfer& t = ctx.transfer.Current();
  while (t.phase == TransferPhase::Streaming && t.inFlight.size() < kFileChunksInFlight && t.bytesQueued < t.size) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kFileChunkBytes, t.size - t.bytesQueued));
    // Each chunk is read into a string of its own, which the socket takes
    // over instead of copying (in the storage of a chunk already sent, when
    // the socket hands it back).
    std::string chunk = ctx.net.SendBuffer(t.transferSocket, n);
    t.source.read(chunk.data(), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(t.source.gcount()) != n) {
      Finish(ctx, Describe(t) + " failed: " + t.path + " could not be read to its end");
      return;
    }
    t.inFlight.push_back({true, n});
    t.bytesQueued += static_cast<std::int64_t>(n);
    ctx.net.SendRaw(t.transferSocket, std::move(chunk));
  }
  if (t.phase == TransferPhase::Streaming && t.bytesQueued == t.size) {
    t.phase = TransferPhase::AwaitingDone;
    t.framer.Reset();
  }
}

void DropCandidate(const TransferContext& ctx, int index, const std::string& reason) {
  FileTransfer& t = ctx.transfer.Current();
  for (auto it = t.candidates.begin(); it != t.candidates.end(); ++it) {
    if (it->index != index) continue;
    if (it->timer != 0) ctx.net.CancelTimer(it->timer);
    t.candidates.erase(it);
    ctx.net.Discard(index);
    Diagnose(ctx, index, reason);
    return;
  }
}

// The connection at candidate acknowledged with the transfer's cookie: it
// gets the file, every other connection and the listener are closed.
void Promote(const TransferContext& ctx, std::size_t candidate) {
  FileTransfer& t = ctx.transfer.Current();
  const TransferCandidate chosen = t.candidates[candidate];
  t.candidates.erase(t.candidates.begin() + static_cast<std::ptrdiff_t>(candidate));
  if (chosen.timer != 0) ctx.net.CancelTimer(chosen.timer);
  for (const TransferCandidate& other : t.candidates) {
    if (other.timer != 0) ctx.net.CancelTimer(other.timer);
    ctx.net.Discard(other.index);
  }
  t.candidates.clear();
  ctx.net.Discard(t.listenSocket);
  t.listenSocket = 0;
  t.transferSocket = chosen.index;
  t.framer.Reset();
  if (chosen.promptPending) t.inFlight.push_back({false, oft2::kHeaderSize});
  t.source.open(t.path, std::ios::binary);
  if (!t.source) {
    Finish(ctx, Describe(t) + " failed: cannot open " + t.path);
    return;
  }
  t.phase = TransferPhase::Streaming;
  StartIdleWait(ctx);
  ctx.events->FileTransferConnectionEstablished();
  Pump(ctx);
}

// Bytes from a connection accepted on the listener: its acknowledge decides.
std::string_view FromCandidate(const TransferContext& ctx, std::size_t candidate, std::string_view rest) {
  FileTransfer& t = ctx.transfer.Current();
  TransferCandidate& c = t.candidates[candidate];
  const int index = c.index;
  try {
    rest.remove_prefix(c.framer.Feed(rest));
  } catch (const std::exception& e) {
    DropCandidate(ctx, index, std::string("connection to the file listener closed: ") + e.what());
    return {};
  }
  if (!c.framer.Complete()) return rest;
  const oft2::Header h = oft2::ParseHeader(c.framer.Bytes());
  if (h.type != oft2::kAcknowledge || h.cookie != t.cookie) {
    DropCandidate(ctx, index,
                  "connection to the file listener closed: it answered the prompt without the transfer's cookie");
    return {};
  }
  Promote(ctx, candidate);
  return rest;
}

// Headers from the receiver while the file goes out: only its done header.
std::string_view FromReceiver(const TransferContext& ctx, std::string_view rest) {
  FileTransfer& t = ctx.transfer.Current();
  rest.remove_prefix(t.framer.Feed(rest));
  if (!t.framer.Complete()) return rest;
  const oft2::Header h = oft2::ParseHeader(t.framer.Bytes());
  t.framer.Reset();
  if (h.type != oft2::kDone) return rest;  // any other header is ignored
  if (t.phase != TransferPhase::AwaitingDone) {
    Finish(ctx, Describe(t) + " failed: the receiver reported done before the whole file was sent");
    return {};
  }
  Finish(ctx, "");
  ctx.events->FileTransferComplete();
  return {};
}

// --- receiving ---------------------------------------------------------------

void CompleteReceive(const TransferContext& ctx) {
  FileTransfer& t = ctx.transfer.Current();
  try {
    t.part.Commit();
  } catch (const std::exception& e) {
    Finish(ctx, Describe(t) + " failed: " + e.what());
    return;
  }
  const std::uint32_t computed = t.received.Value();
  if (computed != t.announcedChecksum) {
    Diagnose(ctx, t.transferSocket,
             "checksum of " + t.path + " is " + codec::BinToHex(codec::NumToDWord(computed)) + ", the sender announced " +
                 codec::BinToHex(codec::NumToDWord(t.announcedChecksum)) + "; the file is kept");
  }
  ctx.net.SendRaw(t.transferSocket, oft2::BuildReplyHeader(oft2::kDone, t.cookie, t.prompt));
  Finish(ctx, "");
  ctx.events->FileTransferComplete();
}

void OnPrompt(const TransferContext& ctx) {
  FileTransfer& t = ctx.transfer.Current();
  const oft2::Header h = oft2::ParseHeader(t.framer.Bytes());
  if (h.type != oft2::kPrompt) {
    Finish(ctx, Describe(t) + " failed: the sender's first header is not a prompt");
    return;
  }
  if (h.fileName != t.fileName || static_cast<std::int64_t>(h.size) != t.size) {
    Finish(ctx, Describe(t) + " failed: the sender's prompt names " + h.fileName + " of " + std::to_string(h.size) +
                    " bytes, not the proposed " + t.fileName + " of " + std::to_string(t.size) + " bytes");
    return;
  }
  t.prompt = t.framer.Bytes();
  t.framer.Reset();
  t.announcedChecksum = h.checksum;
  try {
    t.part = codec::PartFile::Create(t.path);
  } catch (const std::exception& e) {
    Finish(ctx, Describe(t) + " failed: " + e.what());
    return;
  }
  ctx.net.SendRaw(t.transferSocket, oft2::BuildReplyHeader(oft2::kAcknowledge, t.cookie, t.prompt));
  t.phase = TransferPhase::Streaming;
  StartIdleWait(ctx);
  if (t.size == 0) CompleteReceive(ctx);
}

// File bytes: exactly the announced size; what follows is not the file's.
std::string_view FileBytes(const TransferContext& ctx, std::string_view rest) {
  FileTransfer& t = ctx.transfer.Current();
  const auto take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(rest.size()), t.size - t.bytesIn));
  const std::string_view piece = rest.substr(0, take);
  try {
    t.part.Write(piece);
  } catch (const std::exception& e) {
    Finish(ctx, Describe(t) + " failed: " + e.what());
    return {};
  }
  t.received.Update(piece);
  t.bytesIn += static_cast<std::int64_t>(take);
  ctx.events->IncomingFileTransferProgress(Percent(t.bytesIn, t.size), static_cast<std::int32_t>(t.bytesIn));
  if (t.bytesIn == t.size) {
    CompleteReceive(ctx);
    return {};
  }
  return rest.substr(take);
}

}  // namespace

// --- host calls --------------------------------------------------------------

void StartSendFile(const TransferContext& ctx, const std::string& userName, const std::string& filePath,
                   const std::string& fileName, const std::string& message, std::int32_t fileBytes,
                   const std::string& ip) {
  if (fileName.size() > oft2::kNameFieldSize) {
    throw std::length_error("SendFile: the file name has " + std::to_string(fileName.size()) +
                            " bytes; the prompt holds at most 64");
  }
  if (fileBytes < 0) throw std::out_of_range("SendFile: the byte count does not fit the proposal");
  std::error_code ec;
  const auto actual = fs::file_size(filePath, ec);
  if (ec) throw std::invalid_argument("SendFile: cannot read " + filePath + ": " + ec.message());
  if (actual != static_cast<std::uintmax_t>(fileBytes)) {
    throw std::invalid_argument("SendFile: " + filePath + " has " + std::to_string(actual) + " bytes, not " +
                                std::to_string(fileBytes));
  }
  if (!std::ifstream(filePath, std::ios::binary)) throw std::invalid_argument("SendFile: cannot open " + filePath);
  codec::IPToBin(ip);  // throws for an address the proposal cannot carry
  const std::string probe = BuildFileProposal(std::string(8, '\0'), userName, message, ip, 0, fileName, 0);
  (void)probe;  // the proposal can be built: the name and message fit

  EndRunningTransfer(ctx);
  ctx.transfer.Reset();
  FileTransfer& t = ctx.transfer.Current();
  t.sending = true;
  t.peerName = userName;
  t.fileName = fileName;
  t.path = filePath;
  t.size = fileBytes;
  t.cookie = codec::NewMessageCookie();
  ctx.props.lastMessageCookie = t.cookie;
  ctx.proposals.Remember(t.cookie, CapabilityBytes(kFileTransferGuid));

  // Bind first; the proposal names the port actually bound.
  const int index = ctx.net.NextIndex();
  std::optional<std::uint16_t> bound = rendezvous::ListenOnPickedPort(ctx.net, index, &kConnectionOwner);
  if (!bound) bound = ctx.net.Listen(index, 0, &kConnectionOwner);  // every picked port taken: any free one
  if (!bound) {
    ctx.net.Discard(index);
    ctx.events->Error(Describe(t) + " failed: no port to listen on");
    return;
  }
  t.listenSocket = index;
  t.port = *bound;
  t.checksumCancel = std::make_shared<std::atomic<bool>>(false);
  t.checksum = std::async(std::launch::async, ChecksumOfFile, filePath, t.checksumCancel);
  t.phase = TransferPhase::Listening;
  ctx.net.SendPacket(net::kMainIndex, kRendezvousChannel,
                     BuildFileProposal(t.cookie, userName, message, ip, *bound, fileName, static_cast<std::uint32_t>(t.size)));
  StartWait(ctx, TransferWait::Answer, rendezvous::WaitOf(ctx.settings.proposalLifetimeSeconds));
}

void SendOFT2Data(const TransferContext& ctx, const std::string& data) {
  FileTransfer& t = ctx.transfer.Current();
  const int index = t.transferSocket;
  if (index < 2 || !ctx.net.IsConnected(index)) {
    ctx.events->DataDropped(index, data);
    return;
  }
  if (t.phase == TransferPhase::Streaming || t.phase == TransferPhase::AwaitingDone) t.inFlight.push_back({false, data.size()});
  ctx.net.SendRaw(index, data);
}

void AcceptFile(const TransferContext& ctx, const std::string& path) {
  if (path.empty()) throw std::invalid_argument("AcceptFile: no path to write the file to");
  // Only a waiting offer is accepted; a transfer that runs is left running
  // (an offer cannot wait while one runs: it is refused as it comes).
  FileTransfer& t = ctx.transfer.Current();
  if (t.phase != TransferPhase::Offered) throw std::logic_error("AcceptFile: no file proposal waits");
  ctx.net.SendPacket(net::kMainIndex, kRendezvousChannel, BuildFileAcceptance(t.cookie, t.peerName));
  t.path = path;
  t.bytesIn = 0;
  t.received = oft2::Checksum{};
  t.framer.Reset();
  t.prompt.clear();
  t.transferSocket = ctx.net.NextIndex();
  t.phase = TransferPhase::Connecting;
  ctx.net.Connect(t.transferSocket, t.peerIp, static_cast<std::uint16_t>(t.port), &kConnectionOwner);
  ctx.net.SetReadBuffering(t.transferSocket, kTransferReadBytes, kTransferReadPause);
  StartWait(ctx, TransferWait::Prompt, rendezvous::WaitOf(ctx.settings.peerHandshakeSeconds));
}

void RejectFile(const TransferContext& ctx) {
  FileTransfer& t = ctx.transfer.Current();
  if (t.phase != TransferPhase::Offered) throw std::logic_error("RejectFile: no file proposal waits");
  t.phase = TransferPhase::Idle;
  ctx.net.SendPacket(net::kMainIndex, kRendezvousChannel, BuildFileRefusal(t.cookie, t.peerName));
}

bool InFileTransfer(const TransferContext& ctx) { return ctx.transfer.Active(); }

void AbortFileTransfer(const TransferContext& ctx) noexcept {
  try {
    if (ctx.transfer.Active()) Finish(ctx, "");
  } catch (...) {
  }
}

// --- rendezvous --------------------------------------------------------------

void OnFileProposal(const TransferContext& ctx, const std::string& sender, const std::string& cookie,
                    const std::string& ip, int port, const std::string& descriptor) {
  if (descriptor.size() >= 2 && codec::WordToInt(descriptor) == 2) {
    ctx.events->IncomingFileDirectoryBlocked(sender);
    return;
  }
  if (descriptor.size() <= 8) throw std::out_of_range("file proposal without a file name");
  const std::uint32_t size = codec::DWordToNum(std::string_view(descriptor).substr(4, 4));
  if (size > 0x7FFFFFFFu) throw std::out_of_range("file proposal of 2^31 bytes or more");
  const std::string_view rest = std::string_view(descriptor).substr(8);
  const std::string name(rest.substr(0, rest.find('\0')));
  if (ctx.transfer.Active()) {
    ctx.net.SendPacket(net::kMainIndex, kRendezvousChannel, BuildFileRefusal(cookie, sender));
    ctx.events->Error("refused the proposal of " + name + " from " + sender + ": " +
                      Describe(ctx.transfer.Current()) + " is running");
    return;
  }
  ctx.transfer.Reset();
  FileTransfer& t = ctx.transfer.Current();
  t.phase = TransferPhase::Offered;
  t.peerName = sender;
  t.cookie = cookie;
  t.peerIp = ip;
  t.port = port;
  t.size = size;
  t.fileName = name;
  ctx.events->IncomingFileTransfer(sender, name, static_cast<std::int32_t>(size));
}

void OnFileCancel(const TransferContext& ctx, const std::string& sender, const std::string& cookie) {
  FileTransfer& t = ctx.transfer.Current();
  if (t.phase == TransferPhase::Idle || cookie != t.cookie) {
    throw std::runtime_error("a file cancel from " + sender + " for no transfer of ours");
  }
  if (!codec::SameName(sender, t.peerName)) {
    throw std::runtime_error("a file cancel from " + sender + " for the " + Describe(t) + "; ignored");
  }
  const std::string peerName = t.peerName;
  Finish(ctx, "");
  ctx.events->FileTransferRejected(peerName);
}

// The file transfer is the last kind a refusal is offered to: one from our
// file's peer that names no proposal we remember is reported here (and not
// claimed).
bool OnFileRefusal(const TransferContext& ctx, const std::string& cookie, const std::string& sender) {
  FileTransfer& t = ctx.transfer.Current();
  if (!t.sending || t.phase == TransferPhase::Idle) return false;
  if (cookie != t.cookie) {
    if (codec::SameName(sender, t.peerName) && ctx.proposals.CapabilityOf(cookie).empty())
      Diagnose(ctx, net::kMainIndex,
               "a refusal from " + sender + " names no proposal of ours; the " + Describe(t) + " goes on");
    return false;
  }
  if (!codec::SameName(sender, t.peerName))
    throw std::runtime_error("a refusal of the " + Describe(t) + " came from " + sender + "; ignored");
  const std::string peerName = t.peerName;
  Finish(ctx, "");
  ctx.events->FileTransferRejected(peerName);
  return true;
}

void ForgetOfferFrom(const TransferContext& ctx, const std::string& userName) {
  FileTransfer& t = ctx.transfer.Current();
  if (t.phase != TransferPhase::Offered || !codec::SameName(t.peerName, userName)) return;
  t.phase = TransferPhase::Idle;
  Diagnose(ctx, net::kMainIndex,
           "the proposal of " + t.fileName + " from " + t.peerName + " is forgotten: " + t.peerName + " signed off");
}

void OnFileRendezvous(const TransferContext& ctx, const rendezvous::RendezvousMessage& message) {
  const RendezvousBlock& b = message.block;
  const std::string cookie(b.cookie);
  switch (b.type) {
    case kProposal:
      OnFileProposal(ctx, message.SenderName(), cookie, b.ConnectAddress(), b.Port(), std::string(b.Extension()));
      break;
    case kCancel:
      OnFileCancel(ctx, message.SenderName(), cookie);
      break;
    default:
      break;  // an acceptance: the receiver connects, whenever it does
  }
}

// The last kind asked: a refusal from our file's peer that names no
// proposal we remember is reported, and the transfer goes on.
// --- socket notifications ----------------------------------------------------

void ReceiveFileTransfer(const TransferContext& ctx, int index, std::string_view chunk) {
  std::string_view rest = chunk;
  while (!rest.empty()) {
    FileTransfer& t = ctx.transfer.Current();
    std::size_t candidate = t.candidates.size();
    for (std::size_t i = 0; i < t.candidates.size(); ++i)
      if (t.candidates[i].index == index) candidate = i;
    if (candidate < t.candidates.size()) {
      rest = FromCandidate(ctx, candidate, rest);
      continue;
    }
    if (index != t.transferSocket || !ctx.transfer.Active()) return;
    NoteActivity(ctx);
    try {
      if (t.sending) {
        rest = FromReceiver(ctx, rest);
      } else if (t.phase == TransferPhase::Prompted) {
        rest.remove_prefix(t.framer.Feed(rest));
        if (t.framer.Complete()) OnPrompt(ctx);
      } else if (t.phase == TransferPhase::Streaming) {
        rest = FileBytes(ctx, rest);
      } else {
        return;
      }
    } catch (const std::exception& e) {
      Finish(ctx, Describe(t) + " failed: " + e.what());
      return;
    }
  }
}

namespace {

// Accepts a connection to the listener and sends it the prompt.
void AcceptCandidate(const TransferContext& ctx, RequestId request) {
  FileTransfer& t = ctx.transfer.Current();
  std::uint32_t checksum = 0;
  try {
    checksum = FileChecksum(t);
  } catch (const std::exception& e) {
    Finish(ctx, Describe(t) + " failed: " + e.what());
    return;
  }
  if (t.candidates.size() >= kMaxTransferCandidates) {
    DropCandidate(ctx, t.candidates.front().index,
                  "connection to the file listener closed: too many connections wait for their acknowledge");
  }
  const int candidate = ctx.net.NextIndex();
  ctx.net.Accept(candidate, request, &kConnectionOwner);
  auto id = std::make_shared<TimerId>(0);
  *id = ctx.net.StartTimer(candidate, rendezvous::WaitOf(ctx.settings.peerHandshakeSeconds), [ctx, candidate, id] {
    FileTransfer& t = ctx.transfer.Current();
    for (TransferCandidate& c : t.candidates) {
      if (c.index != candidate || c.timer != *id) continue;
      c.timer = 0;
      DropCandidate(ctx, candidate,
                    "connection to the file listener closed: no acknowledge within " +
                        Seconds(ctx.settings.peerHandshakeSeconds));
      return;
    }
  });
  t.candidates.push_back(TransferCandidate{candidate, {}, true, *id});
  ctx.net.SendRaw(candidate, oft2::BuildPromptHeader(t.fileName, static_cast<std::uint32_t>(t.size), checksum));
}

// Looks for the end of the checksum pass every kChecksumPoll while
// connections wait for it, then accepts them in their order.
void WatchChecksum(const TransferContext& ctx) {
  FileTransfer& t = ctx.transfer.Current();
  if (t.checksumTimer) return;
  t.checksumTimer = ctx.net.StartTimer(t.listenSocket, kChecksumPoll, [ctx] {
    FileTransfer& t = ctx.transfer.Current();
    t.checksumTimer.reset();
    if (t.phase != TransferPhase::Listening || t.waitingRequests.empty()) return;
    if (!ChecksumReady(t)) {
      WatchChecksum(ctx);
      return;
    }
    for (const RequestId request : std::exchange(t.waitingRequests, {})) {
      if (t.phase != TransferPhase::Listening) return;  // a failed pass ended the transfer
      AcceptCandidate(ctx, request);
    }
  });
}

}  // namespace

void OnTransferConnectionRequest(const TransferContext& ctx, int index, RequestId request) {
  FileTransfer& t = ctx.transfer.Current();
  if (index != t.listenSocket || t.phase != TransferPhase::Listening) return;
  if (!ChecksumReady(t) || !t.waitingRequests.empty()) {
    // The prompt carries the checksum: the connection waits for the pass,
    // and the host thread goes on meanwhile.
    if (t.waitingRequests.size() >= kMaxTransferCandidates) {
      const int dropped = ctx.net.NextIndex();
      ctx.net.Accept(dropped, t.waitingRequests.front(), &kConnectionOwner);
      ctx.net.Discard(dropped);
      Diagnose(ctx, dropped, "connection to the file listener closed: too many connections wait for the file's checksum");
      t.waitingRequests.erase(t.waitingRequests.begin());
    }
    t.waitingRequests.push_back(request);
    WatchChecksum(ctx);
    return;
  }
  AcceptCandidate(ctx, request);
}

void OnTransferConnected(const TransferContext& ctx, int index) {
  FileTransfer& t = ctx.transfer.Current();
  if (index != t.transferSocket || t.phase != TransferPhase::Connecting) return;
  t.phase = TransferPhase::Prompted;
  StartWait(ctx, TransferWait::Prompt, rendezvous::WaitOf(ctx.settings.peerHandshakeSeconds));
}

void OnTransferClosed(const TransferContext& ctx, int index) {
  FileTransfer& t = ctx.transfer.Current();
  for (const TransferCandidate& c : t.candidates) {
    if (c.index == index) {
      DropCandidate(ctx, index, "connection to the file listener closed before it acknowledged");
      return;
    }
  }
  if (index == t.transferSocket && ctx.transfer.Active()) {
    Finish(ctx, Describe(t) + " failed: the connection was closed before the transfer was complete");
  }
}

void OnTransferSocketError(const TransferContext& ctx, int index, const std::string& description) {
  FileTransfer& t = ctx.transfer.Current();
  for (const TransferCandidate& c : t.candidates) {
    if (c.index == index) {
      DropCandidate(ctx, index, "connection to the file listener failed: " + description);
      return;
    }
  }
  if ((index == t.transferSocket || index == t.listenSocket) && ctx.transfer.Active()) {
    Finish(ctx, Describe(t) + " failed: " + description);
  }
}

void OnSendProgress(const TransferContext& ctx, int index, std::size_t sent, std::size_t remaining) {
  FileTransfer& t = ctx.transfer.Current();
  for (TransferCandidate& c : t.candidates) {
    if (c.index == index && remaining == 0) c.promptPending = false;
  }
  if (index != t.transferSocket || index < 2) return;
  NoteActivity(ctx);
  if (t.inFlight.empty()) return;
  const PendingSend front = t.inFlight.front();
  if (front.fileBytes) {
    const std::int64_t out = t.bytesSent + static_cast<std::int64_t>(sent);
    ctx.events->FileTransferProgress(Percent(out, t.size), static_cast<std::int32_t>(out));
  }
  if (remaining != 0) return;
  if (front.fileBytes) t.bytesSent += static_cast<std::int64_t>(front.size);
  t.inFlight.pop_front();
  Pump(ctx);
}

}  // namespace tolvane::transfer
