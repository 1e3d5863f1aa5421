// The in-memory socket array.  What a test needs to look at after the engine
// removed a socket (its sends, its last connect, its close count) is kept
// per index in the array, not in the socket.
#include <tolvane/memory_sockets.hpp>

#include "net/receive_buffer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

// Listen hands out ports from here upward when no local port was set; NextEphemeralPort returns
// here after 65535.
constexpr std::uint16_t kFirstEphemeralPort = 49152;

std::string IndexText(int index) { return std::to_string(index); }

// What survives removal of the socket at one index.
struct IndexRecord {
  std::vector<std::string> sends;
  std::string host;
  std::uint16_t port = 0;
  ConnectOptions options;
  int closes = 0;
  std::string localAddress = "127.0.0.1";
};

// Declared ahead because the sockets hold a reference to the array; the MemorySocket methods that
// use it are defined below the array's class.
class MemoryArray;

class MemorySocket final : public Socket {
 public:
  MemorySocket(MemoryArray& array, int index) : array_(array), index_(index) {}

  SocketState State() const override { return state_; }
  void Connect(const std::string& host, std::uint16_t port) override { Connect(host, port, ConnectOptions{}); }
  void Connect(const std::string& host, std::uint16_t port, const ConnectOptions& options) override;
  void Close() override;
  void SetLocalPort(std::uint16_t port) override { local_port_ = port; }
  std::uint16_t LocalPort() const override { return bound_port_ != 0 ? bound_port_ : local_port_; }
  void Listen() override;
  void Accept(RequestId request) override;
  using Socket::SendData;
  void SendData(const std::string& bytes) override;
  std::string PeekData() const override { return lent_.empty() ? inbox_.Peek() : std::string(lent_); }
  std::string PeekData(std::size_t max) const override {
    return lent_.empty() ? inbox_.Peek(max) : std::string(lent_.substr(0, max));
  }
  std::string GetData(std::optional<std::size_t> max) override {
    if (lent_.empty()) return inbox_.Take(max);
    const std::size_t n = max ? std::min(*max, lent_.size()) : lent_.size();
    std::string out(lent_.substr(0, n));
    lent_.remove_prefix(n);
    return out;
  }
  std::optional<std::string_view> BufferedView() const override {
    return lent_.empty() ? inbox_.View() : lent_;
  }
  void Discard(std::size_t n) override {
    if (lent_.empty()) {
      inbox_.Drop(n);
    } else {
      lent_.remove_prefix(std::min(n, lent_.size()));
    }
  }
  std::string RemoteHost() const override { return remote_host_; }
  std::string LocalAddress() const override;

  // Remote side.
  void Reset() {
    // Lent bytes are dropped here, not kept: a socket that closes or starts again during a
    // delivery loses the unread rest. The requested local port and the remote host survive.
    lent_ = {};
    inbox_.Clear();
    bound_port_ = 0;
    state_ = SocketState::Closed;
  }
  // Throws std::logic_error when a call comes in the wrong state, so a mistaken test step fails at
  // once. The message gives the state as its enum number.
  void Require(SocketState wanted, const char* what) const {
    if (state_ != wanted) {
      throw std::logic_error(std::string(what) + " on memory socket " + IndexText(index_) +
                             " in state " + std::to_string(static_cast<int>(state_)));
    }
  }
  void SetState(SocketState state) { state_ = state; }
  std::size_t Append(std::string_view bytes) {
    // What is left of the lent bytes arrived earlier, so it must enter inbox_ before the new
    // bytes.
    Keep();
    inbox_.Append(bytes);
    return inbox_.Size();
  }
  // Bytes that arrive on an empty buffer are read where the remote end
  // holds them for as long as its call lasts (no copy into the buffer);
  // Keep() copies what is left of them into the buffer before anything else
  // arrives and when the call returns.
  std::size_t Lend(std::string_view bytes) {
    // Lending is possible only when nothing is unread, since lent_ and inbox_ have no order
    // between them. With 10 unread bytes in inbox_ and 5 arriving, the 5 are copied and 15 is
    // returned.
    if (!lent_.empty() || inbox_.Size() != 0 || bytes.empty()) return Append(bytes);
    lent_ = bytes;
    return lent_.size();
  }
  void Keep() {
    if (lent_.empty()) return;
    const std::string_view left = std::exchange(lent_, {});
    inbox_.Append(left);
  }

 private:
  MemoryArray& array_;
  // The key of this socket's IndexRecord in the array.
  const int index_;
  SocketState state_ = SocketState::Closed;
  std::uint16_t local_port_ = 0;
  std::uint16_t bound_port_ = 0;
  std::string remote_host_;
  net::ReceiveBuffer inbox_;
  std::string_view lent_;  // the unread rest of the bytes being delivered; inbox_ is empty meanwhile
};

class MemoryArray final : public MemorySocketArray {
 public:
  // Sockets 0 and 1 exist from the start and Remove ignores them, which is why highest_ begins at
  // 1. The icon socket is a member outside slots_; it only stores the reference to the array here,
  // so using *this this early is sound.
  MemoryArray() : icon_(*this, kIconSocketIndex) {
    slots_[0] = std::make_unique<MemorySocket>(*this, 0);
    slots_[1] = std::make_unique<MemorySocket>(*this, 1);
  }

  // --- engine side ---------------------------------------------------------
  void SetListener(SocketListener* listener) override { listener_ = listener; }

  Socket* At(int index) override {
    if (index < 0 || index > kHighestSocketIndex) return nullptr;
    return slots_[static_cast<std::size_t>(index)].get();
  }

  Socket& Create(int index) override {
    if (index < 0 || index > kHighestSocketIndex) {
      throw std::out_of_range("socket index " + IndexText(index) + " is outside 0.." +
                              IndexText(kHighestSocketIndex));
    }
    auto& slot = slots_[static_cast<std::size_t>(index)];
    // A socket is not replaced silently: the index has to be removed first.
    if (slot) throw std::logic_error("a socket already exists at index " + IndexText(index));
    slot = std::make_unique<MemorySocket>(*this, index);
    if (index > highest_) highest_ = index;
    return *slot;
  }

  void Remove(int index) override {
    if (index < 2 || index > kHighestSocketIndex) return;
    // If 1, 2 and 5 are in use, removing 5 walks highest_ down over the empty 4 and 3 to 2. The
    // IndexRecord is left as it is, so a test can still read it.
    slots_[static_cast<std::size_t>(index)].reset();
    while (highest_ > 1 && !slots_[static_cast<std::size_t>(highest_)]) --highest_;
  }

  // Kept up to date by Create and Remove: no scan of the array.
  int HighestIndex() const override { return highest_; }

  Socket& IconSocket() override { return icon_; }

  // --- remote side ---------------------------------------------------------
  // The listener reads the caller's bytes in place; whatever it leaves is
  // copied into the socket's buffer when it returns (the socket may be gone
  // or replaced by then: only one still lending these bytes keeps them).
  void Deliver(int index, const std::string& bytes) override {
    MemorySocket& socket = Existing(index);
    socket.Require(SocketState::Connected, "Deliver");
    // Without a listener nobody can read during the call, so the bytes are copied at once.
    if (!listener_) {
      socket.Append(bytes);
      return;
    }
    // The total covers all unread bytes, not just the new ones. The listener may destroy the
    // socket, so the reference must not be used after OnDataArrival; KeepLent looks the index up
    // again.
    const std::size_t total = socket.Lend(bytes);
    try {
      listener_->OnDataArrival(index, total);
    } catch (...) {
      // The caller's bytes may go away once the exception leaves, so the rest is copied on this
      // path too.
      KeepLent(index);
      throw;
    }
    KeepLent(index);
  }

  void CompleteConnect(int index) override {
    MemorySocket& socket = Existing(index);
    socket.Require(SocketState::Connecting, "CompleteConnect");
    // The state changes before the listener is told, so that it can send from inside OnConnect;
    // SendData requires Connected.
    socket.SetState(SocketState::Connected);
    if (listener_) listener_->OnConnect(index);
  }

  void FailConnect(int index, int number, const std::string& description) override {
    MemorySocket& socket = Existing(index);
    socket.Require(SocketState::Connecting, "FailConnect");
    socket.SetState(SocketState::Error);
    if (listener_) listener_->OnError(index, number, description);
  }

  void FailConnected(int index, int number, const std::string& description) override {
    MemorySocket& socket = Existing(index);
    socket.Require(SocketState::Connected, "FailConnected");
    socket.SetState(SocketState::Error);
    if (listener_) listener_->OnError(index, number, description);
  }

  void RemoteClose(int index) override {
    MemorySocket& socket = Existing(index);
    socket.Require(SocketState::Connected, "RemoteClose");
    // Only the state changes: bytes not yet read stay readable, and the close count is not raised.
    socket.SetState(SocketState::Closed);
    if (listener_) listener_->OnClose(index);
  }

  RequestId OfferConnection(int index) override {
    MemorySocket& socket = Existing(index);
    socket.Require(SocketState::Listening, "OfferConnection");
    const RequestId id = ++last_request_;
    // Registered before the listener hears of it, so that it can accept the id inside the
    // callback. A request nobody accepts stays waiting.
    pending_.emplace(id, index);
    if (listener_) listener_->OnConnectionRequest(index, id);
    return id;
  }

  void ReportSendProgress(int index, std::size_t sent, std::size_t remaining) override {
    // Called only for its checks: it throws when the index is invalid or has no socket.
    Existing(index);
    if (listener_) listener_->OnSendProgress(index, sent, remaining);
  }

  void SetLocalAddress(int index, const std::string& address) override {
    Record(index).localAddress = address;
  }

  // --- inspection ----------------------------------------------------------
  std::vector<std::string> TakeSends(int index) override {
    // Reading empties the list, so a second call returns only what was sent in between. TakeSent
    // consumes it in the same way.
    return std::exchange(Record(index).sends, {});
  }

  std::string TakeSent(int index) override {
    std::string all;
    for (const std::string& send : TakeSends(index)) all += send;
    return all;
  }

  std::string ConnectedHost(int index) const override { return Record(index).host; }
  std::uint16_t ConnectedPort(int index) const override { return Record(index).port; }
  ConnectOptions ConnectedOptions(int index) const override { return Record(index).options; }
  int CloseCount(int index) const override { return Record(index).closes; }

  // --- the manual clock ----------------------------------------------------
  std::chrono::milliseconds Now() const override { return now_; }

  TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    const TimerId id = ++last_timer_;
    // A negative delay counts as zero. Even then the timer runs only inside AdvanceClock, never
    // from here.
    const std::chrono::milliseconds due = now_ + std::max(delay, std::chrono::milliseconds(0));
    timers_.emplace(std::make_pair(due, id), std::move(fn));
    return id;
  }

  void CancelTimer(TimerId id) override {
    // The map is ordered by due time first, so finding an id takes a pass over the entries. An
    // unknown or already run id changes nothing.
    std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
  }

  void AdvanceClock(std::chrono::milliseconds delay) override {
    const std::chrono::milliseconds end = now_ + std::max(delay, std::chrono::milliseconds(0));
    // The first entry is read afresh each turn, so timers started by a callback still run in this
    // call if they fall due in time. From 0, advancing 25 ms with a timer at 10 that starts
    // another of 5 ms runs them at 10 and 15, then leaves the clock at 25.
    while (!timers_.empty() && timers_.begin()->first.first <= end) {
      auto first = timers_.begin();
      // The callback sees its own due time as Now, and delays it starts count from there.
      now_ = first->first.first;
      // Moved out and erased before the call, because the callback may start or cancel timers and
      // must not find its own entry still pending.
      std::function<void()> fn = std::move(first->second);
      timers_.erase(first);
      if (fn) fn();
    }
    now_ = end;
  }

  std::size_t PendingTimers() const override { return timers_.size(); }

  // --- for the sockets -----------------------------------------------------
  IndexRecord& Record(int index) {
    return records_.at(static_cast<std::size_t>(CheckedIndex(index) + 1));
  }
  const IndexRecord& Record(int index) const {
    return records_.at(static_cast<std::size_t>(CheckedIndex(index) + 1));
  }

  // True only for the first taker, so one request cannot be accepted twice.
  bool TakeRequest(RequestId id) { return pending_.erase(id) == 1; }

  std::uint16_t NextEphemeralPort() {
    const std::uint16_t port = next_port_++;
    // After 65535 the 16-bit counter wraps to 0, which here means no port.
    if (next_port_ == 0) next_port_ = kFirstEphemeralPort;
    return port;
  }

 private:
  static int CheckedIndex(int index) {
    if (index < kIconSocketIndex || index > kHighestSocketIndex) {
      throw std::out_of_range("no memory socket index " + IndexText(index));
    }
    return index;
  }

  void KeepLent(int index) {
    if (MemorySocket* s = Find(index)) s->Keep();
  }

  // The lookup that does not throw, for the moment after a callback when the socket may be gone;
  // Existing is the strict one for test calls.
  MemorySocket* Find(int index) {
    if (index == kIconSocketIndex) return &icon_;
    if (index < 0 || index > kHighestSocketIndex) return nullptr;
    return slots_[static_cast<std::size_t>(index)].get();
  }

  MemorySocket& Existing(int index) {
    if (CheckedIndex(index) == kIconSocketIndex) return icon_;
    auto& slot = slots_[static_cast<std::size_t>(index)];
    if (!slot) throw std::logic_error("no memory socket exists at index " + IndexText(index));
    return *slot;
  }

  // Not owned and may be null, so each notification checks it.
  SocketListener* listener_ = nullptr;
  std::array<std::unique_ptr<MemorySocket>, kHighestSocketIndex + 1> slots_;
  int highest_ = 1;  // the highest index holding a socket, at least 1
  MemorySocket icon_;
  // Index kIconSocketIndex is kept at position 0.
  std::array<IndexRecord, kHighestSocketIndex + 2> records_;
  std::map<RequestId, int> pending_;  // request id -> listening index that got it
  RequestId last_request_ = 0;
  std::uint16_t next_port_ = kFirstEphemeralPort;
  std::chrono::milliseconds now_{0};
  // By (due time, id): due order, then start order.
  std::map<std::pair<std::chrono::milliseconds, TimerId>, std::function<void()>> timers_;
  TimerId last_timer_ = 0;
};

void MemorySocket::Connect(const std::string& host, std::uint16_t port, const ConnectOptions& options) {
  Reset();
  remote_host_ = host;
  IndexRecord& record = array_.Record(index_);
  record.host = host;
  record.port = port;
  record.options = options;
  state_ = SocketState::Connecting;
}

std::string MemorySocket::LocalAddress() const {
  return state_ == SocketState::Connected ? array_.Record(index_).localAddress : std::string();
}

void MemorySocket::Close() {
  Reset();
  // Counted even when the socket was closed already.
  ++array_.Record(index_).closes;
}

void MemorySocket::Listen() {
  Reset();
  // The port from SetLocalPort wins; only 0 draws the next ephemeral one.
  bound_port_ = local_port_ != 0 ? local_port_ : array_.NextEphemeralPort();
  state_ = SocketState::Listening;
}

void MemorySocket::Accept(RequestId request) {
  // Reset comes before the check, so a refused id leaves the socket Closed and empty.
  Reset();
  if (!array_.TakeRequest(request)) {
    throw std::logic_error("no connection request " + std::to_string(request) + " is waiting");
  }
  state_ = SocketState::Connected;
}

void MemorySocket::SendData(const std::string& bytes) {
  Require(SocketState::Connected, "SendData");
  // Each call adds its own entry, so tests can see where one send ended and the next began.
  array_.Record(index_).sends.push_back(bytes);
}

}  // namespace

std::unique_ptr<MemorySocketArray> MakeMemorySocketArray() { return std::make_unique<MemoryArray>(); }

}  // namespace tolvane
