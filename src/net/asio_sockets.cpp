// The socket array on Boost.Asio: slots 0..1000 of AsioSocket (only those
// that hold a socket take room) plus the icon socket, all sharing one hub
// (listener and waiting incoming connections).
#include "net/asio_hub.hpp"
#include "net/asio_socket.hpp"

#include <tolvane/sockets.hpp>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace tolvane {

namespace {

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

 private:
  boost::asio::io_context& io_;
  std::shared_ptr<net::AsioHub> hub_;
  std::map<int, std::shared_ptr<net::AsioSocket>> slots_;  // by index, occupied slots only
  std::shared_ptr<net::AsioSocket> icon_;
};

}  // namespace

std::unique_ptr<SocketArray> MakeAsioSocketArray(boost::asio::io_context& io) {
  return std::make_unique<AsioSocketArray>(io);
}

}  // namespace tolvane
