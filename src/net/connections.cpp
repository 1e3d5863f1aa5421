/*
 * Frames outgoing data as FLAP, sends it over the sockets of one array and passes what the sockets
 * report to upstream_. A SNAC given to SendPacket may first wait in the hold queue of its index,
 * then in the pacing queue, and gets its sequence number in Frame, at the moment it goes out.
 * Incoming data is cut into frames or handed on in chunks, depending on what upstream_ says the
 * index carries. Pacing, keep-alive, owners and held SNACs are kept per index beside the sockets,
 * so code that closes or reuses a slot must also clear them, mostly through ForgetPacing.
 */
#include "net/connections.hpp"

#include "codec/flap.hpp"
#include "codec/snac.hpp"
#include "net/guard.hpp"
#include "net/receive_path.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <utility>

namespace tolvane::net {
namespace {

constexpr int kClosingChannel = 4;
constexpr int kSnacChannel = 2;
constexpr int kKeepAliveChannel = 5;

// Reads the first four bytes as two big-endian 16-bit numbers: 00 04 00 06 gives {4, 6}. Data
// shorter than that gives a zero id.
codec::SnacId CommandOf(std::string_view data) {
  if (data.size() < 4) return {};
  // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and
  // spoil the other half of the number.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(data[i])); };
  return {static_cast<std::uint16_t>(byte(0) << 8 | byte(1)), static_cast<std::uint16_t>(byte(2) << 8 | byte(3))};
}

const char* SourceOf(Traffic traffic) {
  switch (traffic) {
    case Traffic::Frames: return "frame";
    case Traffic::Peer: return "peer";
    case Traffic::Transfer: return "transfer";
    case Traffic::Icon: return "icon";
  }
  return "piece";
}

}  // namespace

Connections::Connections(std::unique_ptr<SocketArray> sockets, Upstream& upstream)
    : sockets_(std::move(sockets)), upstream_(upstream) {
  sockets_->SetListener(this);
}

// The array closes its sockets when it is destroyed, which happens after this body; with the
// listener gone, none of that reaches a half-destroyed object.
Connections::~Connections() { sockets_->SetListener(nullptr); }

Socket* Connections::Receiving(int index) {
  return index == kIconSocketIndex ? &sockets_->IconSocket() : sockets_->At(index);
}

// While an index is held, its SNACs are copied here whatever state the socket is in, and without a
// sequence number. Other channels pass straight through. The length is checked now so that an
// oversized SNAC fails at its sender and not later, when the hold ends.
void Connections::SendPacket(int index, int channel, std::string_view data) {
  if (channel == kSnacChannel && !held_.empty()) {
    if (const auto held = held_.find(index); held != held_.end()) {
      if (Slot(index) == nullptr) throw std::out_of_range("no connection at index " + std::to_string(index));
      if (data.size() > 65535) throw std::out_of_range("FLAP data longer than 65535 bytes");
      if (held->second.size() >= maxQueued_)
        throw std::length_error("connection " + std::to_string(index) + ": " + std::to_string(held->second.size()) +
                                " SNACs already wait for the new session");
      held->second.emplace_back(data);
      return;
    }
  }
  SendSetupPacket(index, channel, data);
}

// Skips the hold queue, so a new session can be set up while ordinary SNACs wait. Channel 2 is
// still paced. On a socket that is not connected the data goes to OnDataDropped and uses up no
// sequence number.
void Connections::SendSetupPacket(int index, int channel, std::string_view data) {
  Socket* s = Slot(index);
  if (s == nullptr) throw std::out_of_range("no connection at index " + std::to_string(index));
  if (channel < 0 || channel > 255) throw std::out_of_range("FLAP channel out of range");
  if (data.size() > 65535) throw std::out_of_range("FLAP data longer than 65535 bytes");
  if (s->State() != SocketState::Connected) {
    upstream_.OnDataDropped(index, std::string(data));
    return;
  }
  if (channel == kSnacChannel && enforce_) {
    Paced* p = PacedAt(index);
    // False from Admit means that the SNAC was copied into the pacing queue; Drain frames it
    // later.
    if (p != nullptr && !Admit(index, *p, data)) return;
  }
  Frame(index, *s, channel, data);
}

void Connections::Frame(int index, Socket& s, int channel, std::string_view data) {
  // Numbered here and not when queued: a keep-alive or closing frame may overtake waiting SNACs,
  // and the numbers must still rise in the order sent.
  const int sequence = sequence_.NextSequence(index);
  // Framed in storage kept from send to send; a socket copies what it is
  // given (the Asio socket packs it beside the sends queued before it).
  std::string& frame = sendBuffer_;
  frame.clear();
  codec::AppendFlap(frame, channel, sequence, data);
  s.SendData(static_cast<const std::string&>(frame));
  if (channel == kSnacChannel) {
    const auto at = static_cast<std::size_t>(index);
    if (at >= sent_.size()) sent_.resize(at + 1);
    ++sent_[at];
  }
  // Noted without a clock reading; the keep-alive timer looks at it.
  if (Idle* idle = IdleAt(index)) idle->sent = true;
}

// --- pacing --------------------------------------------------------------------

bool Connections::Admit(int index, Paced& p, std::string_view data) {
  const codec::SnacId command = CommandOf(data);
  const std::chrono::milliseconds now = sockets_->Now();
  // The queue must be empty as well. Otherwise a SNAC whose own class is free to send would
  // overtake older ones waiting for another class.
  if (p.queue.empty() && p.pacer.WaitFor(command, now).count() == 0) {
    p.pacer.Sent(command, now);
    return true;
  }
  if (p.queue.size() >= maxQueued_)
    throw std::length_error("connection " + std::to_string(index) + ": " + std::to_string(p.queue.size()) +
                            " SNACs already wait to be sent");
  p.queue.push_back({std::string(data), command});
  // One timer serves the whole queue, so a second waiting SNAC does not arm another.
  if (p.timer == 0) ArmPacing(index, p, now);
  return false;
}

// Waits for the head alone, since the queue leaves in order. The queue must not be empty.
void Connections::ArmPacing(int index, Paced& p, std::chrono::milliseconds now) {
  const std::chrono::milliseconds wait = p.pacer.WaitFor(p.queue.front().command, now);
  p.timer = StartTimer(index, wait, [this, index] {
    // Cleared before Drain, which takes a nonzero timer to mean that a wait is still running and
    // returns. The entry is looked up by index because it may have been dropped since the timer
    // started.
    if (Paced* q = PacedAt(index)) q->timer = 0;
    Drain(index);
  });
}

// Sends from the front until the queue is empty or the head has to wait, in which case the timer
// is armed again. With enforcement off everything goes out at once.
void Connections::Drain(int index) {
  Paced* p = PacedAt(index);
  if (p == nullptr || p->timer != 0) return;
  Socket* s = Slot(index);
  if (s == nullptr || s->State() != SocketState::Connected) {
    // Nothing can be sent any more, so the queue is given back through OnUnsent and the rate
    // classes go with it.
    ForgetPacing(index);
    return;
  }
  const std::chrono::milliseconds now = sockets_->Now();
  while (!p->queue.empty()) {
    Paced::Waiting& head = p->queue.front();
    if (enforce_ && p->pacer.WaitFor(head.command, now).count() > 0) {
      ArmPacing(index, *p, now);
      return;
    }
    // Moved out before pop_front, which destroys the element that head refers to.
    const Paced::Waiting next = std::move(head);
    p->queue.pop_front();
    // Recorded per SNAC, so the WaitFor of the next one already counts this send even though now
    // is read once for the whole loop.
    p->pacer.Sent(next.command, now);
    Frame(index, *s, kSnacChannel, next.data);
  }
  // Kill frees the entry p points to; nothing may use p after this.
  if (p->killWhenSent) Kill(index);
}

// Drops the queue, rate classes, pacing timer and any pending KillWhenSent of an index, and stops
// its keep-alive. The entry leaves the table before upstream_ hears of the unsent SNACs, so a call
// made from OnUnsent does not meet the old queue.
void Connections::ForgetPacing(int index) noexcept {
  if (index < 0 || index >= kSlotCount) return;
  std::unique_ptr<Paced> p =
      static_cast<std::size_t>(index) < paced_.size() ? std::move(paced_[static_cast<std::size_t>(index)]) : nullptr;
  // Comes before the check of p, because a connection without rate classes has no entry here but
  // may well have a keep-alive timer.
  StopKeepAlive(index);
  if (p == nullptr) return;
  if (p->timer != 0) CancelTimer(p->timer);
  if (p->queue.empty()) return;
  Guarded(upstream_, index, "close", [&] {
    std::vector<std::string> unsent;
    unsent.reserve(p->queue.size());
    for (Paced::Waiting& w : p->queue) unsent.push_back(std::move(w.data));
    p->queue.clear();
    upstream_.OnUnsent(index, std::move(unsent));
  });
}

// Installs the classes, creating the entry on first use, then sends what they now allow. On an
// index that is not connected, Drain ends in ForgetPacing and the new classes are dropped again.
void Connections::SetRateClasses(int index, std::span<const RateClassLevels> classes,
                                 std::span<const RateClassMember> members) {
  if (index < 0 || index >= kSlotCount) throw std::out_of_range("no connection at index " + std::to_string(index));
  if (static_cast<std::size_t>(index) >= paced_.size()) paced_.resize(static_cast<std::size_t>(index) + 1);
  std::unique_ptr<Paced>& p = paced_[static_cast<std::size_t>(index)];
  if (p == nullptr) p = std::make_unique<Paced>();
  p->pacer.SetClasses(classes, members, sockets_->Now());
  // The running wait was worked out from the old levels, and Drain would do nothing while the
  // timer is set.
  if (p->timer != 0) {
    CancelTimer(p->timer);
    p->timer = 0;
  }
  Drain(index);
}

// Unlike SetRateClasses this ignores a bad index, and also a connection that has no classes yet,
// as there is nothing to update.
void Connections::UpdateRateClass(int index, RateNotice code, const RateClassLevels& levels) {
  if (index < 0 || index >= kSlotCount) return;
  Paced* p = PacedAt(index);
  if (p == nullptr || !p->pacer.HasClasses()) return;
  p->pacer.Update(code, levels, sockets_->Now());
  if (p->timer != 0) {
    CancelTimer(p->timer);
    p->timer = 0;
  }
  Drain(index);
}

std::size_t Connections::QueuedSnacs(int index) const {
  if (index < 0 || index >= kSlotCount) return 0;
  const Paced* p = PacedAt(index);
  return p == nullptr ? 0 : p->queue.size();
}

std::uint64_t Connections::SentSnacs(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < sent_.size() ? sent_[static_cast<std::size_t>(index)] : 0;
}

// The pointer holds until ForgetPacing drops the entry, which closing or reconnecting the index
// does.
const Pacer* Connections::PacerOf(int index) const {
  if (index < 0 || index >= kSlotCount) return nullptr;
  const Paced* p = PacedAt(index);
  return p == nullptr ? nullptr : &p->pacer;
}

// Turning pacing on affects later sends. Turning it off empties the queues at once, which works
// because enforce_ is already false when Drain runs.
void Connections::SetPacing(bool enforce) {
  if (enforce == enforce_) return;
  enforce_ = enforce;
  if (enforce) return;
  for (int index = 0; index < static_cast<int>(paced_.size()); ++index) {
    Paced* p = PacedAt(index);
    if (p == nullptr || p->queue.empty()) continue;
    if (p->timer != 0) {
      CancelTimer(p->timer);
      p->timer = 0;
    }
    Drain(index);
  }
}

// --- holding -------------------------------------------------------------------

void Connections::Hold(int index) {
  if (index < 0 || index >= kSlotCount) throw std::out_of_range("no connection at index " + std::to_string(index));
  // Holding an index twice keeps the SNACs already waiting there.
  held_.try_emplace(index);
}

bool Connections::IsHeld(int index) const { return held_.contains(index); }

std::size_t Connections::HeldSnacs(int index) const {
  const auto held = held_.find(index);
  return held == held_.end() ? 0 : held->second.size();
}

// Puts SNACs in front of those already held, keeping their order: A, B before a held C gives A, B,
// C. The limit maxQueued_ is not applied here. If the index is not held, the caller's vector is
// left as it was.
void Connections::HoldBack(int index, std::vector<std::string>&& snacs) {
  const auto held = held_.find(index);
  if (held == held_.end()) return;
  held->second.insert(held->second.begin(), std::make_move_iterator(snacs.begin()),
                      std::make_move_iterator(snacs.end()));
}

// Ends the hold and returns its SNACs in order, without sending them; from here on SendPacket no
// longer keeps SNACs back for this index.
std::vector<std::string> Connections::TakeHeld(int index) {
  std::vector<std::string> out;
  const auto held = held_.find(index);
  if (held == held_.end()) return out;
  out.assign(std::make_move_iterator(held->second.begin()), std::make_move_iterator(held->second.end()));
  held_.erase(held);
  return out;
}

void Connections::DropHeld(int index) noexcept {
  // Taken out of the table first, so the hold is already over when OnUnsent runs; the node keeps
  // the strings alive until then.
  auto node = held_.extract(index);
  if (node.empty() || node.mapped().empty()) return;
  Guarded(upstream_, index, "close", [&] {
    std::deque<std::string>& queue = node.mapped();
    upstream_.OnUnsent(index, std::vector<std::string>(std::make_move_iterator(queue.begin()),
                                                       std::make_move_iterator(queue.end())));
  });
}

// --- keep-alive ----------------------------------------------------------------

void Connections::SetKeepAlive(std::chrono::milliseconds idle) {
  // Zero means off, and a negative time counts as zero. The loop below then stops the old timers,
  // and StartKeepAlive starts none.
  keepAlive_ = std::max(idle, std::chrono::milliseconds(0));
  for (int index = 0; index <= sockets_->HighestIndex(); ++index) {
    StopKeepAlive(index);
    StartKeepAlive(index);
  }
}

// A tenth of the idle time: 60000 ms gives a tick of 6000 ms. For 5 ms the division gives 0, and
// the lower limit makes it 1.
std::chrono::milliseconds Connections::KeepAliveTick() const {
  return std::max(std::chrono::milliseconds(1), keepAlive_ / 10);
}

void Connections::StartKeepAlive(int index) {
  if (keepAlive_.count() == 0 || !IsConnected(index) || upstream_.TrafficOf(index) != Traffic::Frames) return;
  if (static_cast<std::size_t>(index) >= idle_.size()) idle_.resize(static_cast<std::size_t>(index) + 1);
  Idle& idle = idle_[static_cast<std::size_t>(index)];
  idle.active = sockets_->Now();
  idle.sent = false;
  ArmKeepAlive(index);
}

// StartKeepAlive must have made room in idle_ for this index. The handler indexes the vector anew
// because a resize may have moved its elements.
void Connections::ArmKeepAlive(int index) {
  idle_[static_cast<std::size_t>(index)].timer = StartTimer(index, KeepAliveTick(), [this, index] {
    idle_[static_cast<std::size_t>(index)].timer = 0;
    KeepAliveStep(index);
  });
}

// Each tick: a connection that sent since the last one was active as late
// as now; one that has not been active for the whole idle time sends the
// keep-alive.  Its true idle time is never shorter than that (the last
// send was before the tick that saw it), and at most one tick longer.
void Connections::KeepAliveStep(int index) {
  Idle* found = IdleAt(index);
  if (found == nullptr || keepAlive_.count() == 0 || !IsConnected(index) ||
      upstream_.TrafficOf(index) != Traffic::Frames)
    return;
  Idle& idle = *found;
  const std::chrono::milliseconds now = sockets_->Now();
  // With an idle time of 60000 ms, ticks at 6000, 12000 and so on, and a last send at 1000: the
  // tick at 6000 sets active to 6000, and the one at 66000 sends. Frame sets sent, so the block
  // below starts the idle time afresh.
  if (!idle.sent && now - idle.active >= keepAlive_) SendSetupPacket(index, kKeepAliveChannel, {});
  if (idle.sent) {
    idle.active = now;
    idle.sent = false;
  }
  ArmKeepAlive(index);
}

// Also serves connections without a timer, since a timer of 0 means that none is running.
void Connections::StopKeepAlive(int index) noexcept {
  Idle* idle = index < 0 ? nullptr : IdleAt(index);
  if (idle == nullptr || idle->timer == 0) return;
  TimerId& timer = idle->timer;
  CancelTimer(timer);
  timer = 0;
}

// Sends the bytes as they are: no FLAP header, sequence number, pacing, SNAC count or keep-alive
// note.
void Connections::SendRaw(int index, const std::string& bytes) {
  if (!IsConnected(index)) {
    upstream_.OnDataDropped(index, bytes);
    return;
  }
  Slot(index)->SendData(bytes);
}

std::string Connections::SendBuffer(int index, std::size_t n) {
  // The caller can fill n bytes even without a connection; SendRaw then reports them as dropped.
  if (!IsConnected(index)) return std::string(n, '\0');
  return Slot(index)->SendBuffer(n);
}

void Connections::SendRaw(int index, std::string&& bytes) {
  if (!IsConnected(index)) {
    upstream_.OnDataDropped(index, bytes);
    return;
  }
  Slot(index)->SendData(std::move(bytes));
}

// Gives back the unsent SNACs, sends a closing frame, then closes. Slots 0 and 1 stay in the array
// for reuse, while higher ones are removed together with their owner.
void Connections::Kill(int index) noexcept {
  ForgetPacing(index);
  bool exists = false;
  Guarded(upstream_, index, "close", [&] {
    exists = Slot(index) != nullptr;
    if (exists) SendSetupPacket(index, kClosingChannel, {});
  });
  if (!exists) return;
  // The socket is looked up again: a handler of the dropped frame may have
  // closed it already.
  Guarded(upstream_, index, "close", [&] {
    if (Socket* s = Slot(index)) s->Close();
    if (index > kMainIndex && Slot(index) != nullptr) {
      sockets_->Remove(index);
      owners_.erase(index);
    }
  });
}

// Only sets a flag while SNACs wait; Drain kills the connection after the last one. If the
// connection is lost first, ForgetPacing drops the flag with the queue.
void Connections::KillWhenSent(int index) noexcept {
  Paced* p = PacedAt(index);
  if (p == nullptr || p->queue.empty()) {
    Kill(index);
    return;
  }
  p->killWhenSent = true;
}

void Connections::KillAll() noexcept {
  // Read once before the loop, because each Kill may remove a slot and lower the highest index.
  int highest = kMainIndex;
  Guarded(upstream_, kMainIndex, "close", [&] { highest = sockets_->HighestIndex(); });
  for (int i = 0; i <= highest; ++i) Kill(i);
  Guarded(upstream_, kIconSocketIndex, "close", [&] { sockets_->IconSocket().Close(); });
}

// Reuses the socket at index or creates one. What the old connection left unsent is reported
// before it is closed, and the new owner is set before connecting, so events of the new connection
// find it.
void Connections::Connect(int index, const std::string& host, std::uint16_t port, const void* owner) {
  Socket* existing = Slot(index);
  Socket& s = existing ? *existing : sockets_->Create(index);
  ForgetPacing(index);
  s.Close();
  SetOwner(index, owner);
  s.Connect(host, port);
}

void Connections::Connect(int index, const std::string& host, std::uint16_t port, const ConnectOptions& options,
                          const void* owner) {
  Socket* existing = Slot(index);
  Socket& s = existing ? *existing : sockets_->Create(index);
  ForgetPacing(index);
  s.Close();
  SetOwner(index, owner);
  s.Connect(host, port, options);
}

void Connections::SetOwner(int index, const void* owner) {
  if (owner != nullptr)
    owners_[index] = owner;
  else
    owners_.erase(index);
}

const void* Connections::OwnerOf(int index) const {
  if (owners_.empty()) return nullptr;
  const auto found = owners_.find(index);
  return found == owners_.end() ? nullptr : found->second;
}

// Sends no closing frame and keeps both socket and owner, unlike Kill and Discard.
void Connections::Close(int index) {
  ForgetPacing(index);
  if (Socket* s = Slot(index)) s->Close();
}

void Connections::ConnectIcon(const std::string& host, std::uint16_t port) {
  Socket& s = sockets_->IconSocket();
  s.Close();
  s.Connect(host, port);
}

void Connections::ConnectIcon(const std::string& host, std::uint16_t port, const ConnectOptions& options) {
  Socket& s = sockets_->IconSocket();
  s.Close();
  s.Connect(host, port, options);
}

void Connections::SendIcon(const std::string& bytes) { sockets_->IconSocket().SendData(bytes); }

void Connections::CloseIcon() { sockets_->IconSocket().Close(); }

std::string Connections::IconRemoteHost() const { return sockets_->IconSocket().RemoteHost(); }

// Like Kill, but without the closing frame.
void Connections::Discard(int index) {
  Socket* s = Slot(index);
  if (s == nullptr) return;
  ForgetPacing(index);
  s->Close();
  if (index > kMainIndex) {
    sockets_->Remove(index);
    owners_.erase(index);
  }
}

std::optional<std::uint16_t> Connections::Listen(int index, std::uint16_t port, const void* owner) {
  Socket* existing = Slot(index);
  Socket& s = existing ? *existing : sockets_->Create(index);
  ForgetPacing(index);
  s.Close();
  SetOwner(index, owner);
  s.SetLocalPort(port);
  s.Listen();
  // A failed Listen shows in the state as soon as the call returns, so no event has to be awaited.
  // The port returned is the one the socket reports, which can differ from the one asked for.
  if (s.State() != SocketState::Listening) return std::nullopt;
  return s.LocalPort();
}

// Does not close an existing socket first, as Connect and Listen do.
void Connections::Accept(int index, RequestId request, const void* owner) {
  Socket* existing = Slot(index);
  Socket& s = existing ? *existing : sockets_->Create(index);
  ForgetPacing(index);
  SetOwner(index, owner);
  s.Accept(request);
}

void Connections::SetReadBuffering(int index, std::size_t readSize, std::size_t pauseAt) {
  if (Socket* s = Slot(index)) s->SetReadBuffering(readSize, pauseAt);
}

// One past the highest occupied slot; gaps are not filled, so slots 0, 1 and 5 give 6. The result
// can lie beyond the last valid index, which Create refuses by throwing.
int Connections::NextIndex() const { return sockets_->HighestIndex() + 1; }

bool Connections::IsConnected(int index) const { return StateOf(index) == SocketState::Connected; }

SocketState Connections::StateOf(int index) const {
  const Socket* s = Slot(index);
  return s == nullptr ? SocketState::Closed : s->State();
}

std::string Connections::LocalAddressOf(int index) const {
  const Socket* s = Slot(index);
  return s == nullptr ? std::string() : s->LocalAddress();
}


// Clears the state kept per index but closes no socket. Each DropHeld removes its entry before
// reporting it, so the loop moves on to the next.
void Connections::Reset() noexcept {
  while (!held_.empty()) DropHeld(held_.begin()->first);
  for (int index = 0; index < kSlotCount; ++index) ForgetPacing(index);
  sequence_.Reset();
  ClearServiceAsks();
}

void Connections::Report(int index, const char* source, std::string reason) noexcept {
  net::Report(upstream_, index, source, std::move(reason));
}

// Counts the open requests per family and keeps their fallbacks in order of asking. Past
// kMaxFallbacks the oldest fallback is lost while its request stays counted, so a family can have
// more requests than fallbacks.
void Connections::NoteServiceAsked(std::uint16_t family, std::string fallback) {
  ++serviceAsks_[family];
  if (fallback.empty()) return;
  if (fallbacks_.size() == kMaxFallbacks) fallbacks_.pop_front();
  fallbacks_.emplace_back(family, std::move(fallback));
}

bool Connections::TakeServiceAsk(std::optional<std::uint16_t> family) {
  auto it = family ? serviceAsks_.find(*family) : serviceAsks_.begin();
  if (it == serviceAsks_.end()) return false;
  // Copied because the erase below may invalidate the iterator.
  const std::uint16_t taken = it->first;
  if (--it->second == 0) serviceAsks_.erase(it);
  // The oldest fallback of the family goes with the request.
  const auto fallback =
      std::find_if(fallbacks_.begin(), fallbacks_.end(), [&](const auto& f) { return f.first == taken; });
  if (fallback != fallbacks_.end()) fallbacks_.erase(fallback);
  return true;
}

std::optional<std::string> Connections::TakeRefusedAsk(std::uint32_t requestId) {
  const auto found = std::find_if(fallbacks_.begin(), fallbacks_.end(), [&](const auto& f) {
    // The size is checked first because a fallback shorter than a SNAC header has no request id to
    // parse. The count in serviceAsks_ is left alone.
    return f.second.size() >= codec::kSnacHeaderSize && codec::ParseSnac(f.second).requestId == requestId;
  });
  if (found == fallbacks_.end()) return std::nullopt;
  std::string fallback = std::move(found->second);
  fallbacks_.erase(found);
  return fallback;
}

void Connections::PauseReading(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) return;
  // Arrivals during the pause were ignored and their bytes stayed in the sockets, so each nonempty
  // buffer is announced again. The loop ends early if a handler pauses reading once more.
  for (int index = kIconSocketIndex; index <= sockets_->HighestIndex() && !paused_; ++index) {
    Socket* s = Receiving(index);
    if (s == nullptr) continue;
    const std::size_t buffered = s->PeekData().size();
    if (buffered > 0) OnDataArrival(index, buffered);
  }
}

// --- notifications -----------------------------------------------------------

void Connections::OnDataArrival(int index, std::size_t total) {
  Guarded(upstream_, index, "socket", [&] {
    if (paused_ || Receiving(index) == nullptr) return;
    const Traffic traffic = upstream_.TrafficOf(index);
    if (traffic != Traffic::Frames) {
      // The socket's read storage itself, when it can give it up; it goes
      // back for the next read afterwards (to whatever socket is at the
      // index by then: it is only storage).
      std::size_t count = 0;
      std::string chunk = Receiving(index)->TakeBuffered(count);
      // The storage can be longer than the data in it, so the view is cut to count.
      Guarded(upstream_, index, SourceOf(traffic),
              [&] { upstream_.OnChunk(index, traffic, std::string_view(chunk.data(), count)); });
      if (Socket* s = Receiving(index)) s->Recycle(std::move(chunk));
      return;
    }
    // One frame buffer, reused; a host that makes more bytes arrive from
    // inside a frame's events gets a buffer of its own for those.
    std::string nested;
    std::string& frame = receiving_ ? nested : frameBuffer_;
    const bool outer = !receiving_;
    receiving_ = true;
    try {
      // The socket is looked up through a callback because a frame's handler may pause reading or
      // remove the connection; the callback then returns null.
      ExtractFlapFrames([this, index] { return paused_ ? nullptr : Slot(index); }, total, frame, [this, index](std::string& f) {
        Guarded(upstream_, index, "frame", [&] { upstream_.OnFrame(index, f); });
      });
    } catch (...) {
      // Only the outermost call clears the flag. If it stayed set after an exception, later
      // arrivals would no longer use the shared buffer.
      if (outer) receiving_ = false;
      throw;
    }
    if (outer) receiving_ = false;
  });
}

void Connections::OnConnect(int index) {
  Guarded(upstream_, index, "socket", [&] {
    upstream_.OnConnected(index);
    // A timer still running from before would otherwise go on beside the new one. StartKeepAlive
    // checks the connection again, since OnConnected may have closed it.
    StopKeepAlive(index);
    StartKeepAlive(index);
  });
}

void Connections::OnConnectionRequest(int index, RequestId request) {
  Guarded(upstream_, index, "socket", [&] { upstream_.OnConnectionRequest(index, request); });
}

void Connections::OnClose(int index) {
  Guarded(upstream_, index, "socket", [&] {
    // Nothing completes a frame once the remote end has closed: what is left
    // (the newest servers' 4-byte signoff, 2a 04 and a sequence number with
    // no length word) is dropped, so nothing stays waiting.
    if (Socket* s = Slot(index); s != nullptr && upstream_.TrafficOf(index) == Traffic::Frames) s->GetData();
    // Done first, so upstream_ gets the unsent SNACs before it learns of the close.
    ForgetPacing(index);
    upstream_.OnRemoteClose(index);
  });
}

void Connections::OnSendProgress(int index, std::size_t sent, std::size_t remaining) {
  Guarded(upstream_, index, "socket", [&] { upstream_.OnSendProgress(index, sent, remaining); });
}

void Connections::OnError(int index, int number, const std::string& description) {
  Guarded(upstream_, index, "socket", [&] {
    // A failed socket sends nothing more: what waits to be sent is reported.
    ForgetPacing(index);
    upstream_.OnSocketError(index, number, description);
  });
}

std::chrono::milliseconds Connections::Now() const { return sockets_->Now(); }

// Runs step under the same guard as the socket events, with index naming the connection it belongs
// to.
TimerId Connections::StartTimer(int index, std::chrono::milliseconds delay, std::function<void()> step) {
  return sockets_->StartTimer(delay, [this, index, step = std::move(step)] {
    Guarded(upstream_, index, "timer", step);
  });
}

void Connections::CancelTimer(TimerId id) noexcept {
  // The timer id does not tell its connection, so a failure here is put down to the main one.
  Guarded(upstream_, kMainIndex, "timer", [&] { sockets_->CancelTimer(id); });
}

}  // namespace tolvane::net
