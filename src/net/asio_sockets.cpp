// The socket array on Boost.Asio: slots 0..1000 of AsioSocket (only those
// that hold a socket take room) plus the icon socket, all sharing one hub
// (listener and waiting incoming connections).
#include "net/asio_hub.hpp"
#include "net/asio_socket.hpp"

#include <tolvane/sockets.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace tolvane {

namespace {

// The timers of one array on steady_timer.  A timer's handler holds the
// table only weakly and finds its timer by id, so a cancelled timer, or one
// whose completion was already queued when the array went away, runs
// nothing.
struct TimerTable {
  std::map<TimerId, std::unique_ptr<boost::asio::steady_timer>> timers;
  TimerId last = 0;
};

class AsioSocketArray final : public SocketArray {
 public:
  explicit AsioSocketArray(boost::asio::io_context& io)
      : io_(io),
        hub_(std::make_shared<net::AsioHub>()),
        icon_(std::make_shared<net::AsioSocket>(io, hub_, kIconSocketIndex)) {
    slots_[0] = std::make_shared<net::AsioSocket>(io, hub_, 0);
    slots_[1] = std::make_shared<net::AsioSocket>(io, hub_, 1);
  }

  ~AsioSocketArray() override {
    for (auto& [id, timer] : timers_->timers) timer->cancel();
    timers_.reset();
    // Nothing reaches the listener any more, even from a handler that is
    // running right now and still holds one of the sockets.
    hub_->listener = nullptr;
    for (auto& [index, slot] : slots_) slot->Close();
    icon_->Close();
    hub_->DropPending();
  }

  AsioSocketArray(const AsioSocketArray&) = delete;
  AsioSocketArray& operator=(const AsioSocketArray&) = delete;

  void SetListener(SocketListener* listener) override { hub_->listener = listener; }

  Socket* At(int index) override {
    const auto found = slots_.find(index);
    return found == slots_.end() ? nullptr : found->second.get();
  }

  Socket& Create(int index) override {
    if (index < 0 || index > kHighestSocketIndex) {
      throw std::out_of_range("socket index " + std::to_string(index) + " is outside 0.." +
                              std::to_string(kHighestSocketIndex));
    }
    auto& slot = slots_[index];
    if (slot) throw std::logic_error("a socket already exists at index " + std::to_string(index));
    slot = std::make_shared<net::AsioSocket>(io_, hub_, index);
    return *slot;
  }

  void Remove(int index) override {
    if (index < 2 || index > kHighestSocketIndex) return;
    const auto found = slots_.find(index);
    if (found == slots_.end()) return;
    found->second->Close();
    slots_.erase(found);
  }

  int HighestIndex() const override {
    return slots_.empty() ? 1 : std::max(1, slots_.rbegin()->first);
  }

  Socket& IconSocket() override { return *icon_; }

  std::chrono::milliseconds Now() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }

  TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    const TimerId id = ++timers_->last;
    auto timer = std::make_unique<boost::asio::steady_timer>(io_, std::max(delay, std::chrono::milliseconds(0)));
    boost::asio::steady_timer& t = *timer;
    timers_->timers.emplace(id, std::move(timer));
    t.async_wait([table = std::weak_ptr<TimerTable>(timers_), id, fn = std::move(fn)](const boost::system::error_code&) {
      const std::shared_ptr<TimerTable> live = table.lock();
      if (!live) return;
      const auto it = live->timers.find(id);
      if (it == live->timers.end()) return;  // cancelled
      live->timers.erase(it);
      if (fn) fn();
    });
    return id;
  }

  void CancelTimer(TimerId id) override {
    const auto it = timers_->timers.find(id);
    if (it == timers_->timers.end()) return;
    it->second->cancel();
    timers_->timers.erase(it);
  }

 private:
  boost::asio::io_context& io_;
  std::shared_ptr<net::AsioHub> hub_;
  std::map<int, std::shared_ptr<net::AsioSocket>> slots_;  // by index, occupied slots only
  std::shared_ptr<net::AsioSocket> icon_;
  std::shared_ptr<TimerTable> timers_ = std::make_shared<TimerTable>();
};

}  // namespace

std::unique_ptr<SocketArray> MakeAsioSocketArray(boost::asio::io_context& io) {
  return std::make_unique<AsioSocketArray>(io);
}

}  // namespace tolvane
