// What each future service connection is for.  A feature's command that
// needs a service the main connection does not carry records its request at
// the index the next connection will get: the action that runs once that
// connection has acknowledged its rates, and the feature's own typed
// payload, which the action and the replies on that connection read back.
// One record per connection index (0..1000), kept once written until it is
// erased or the table is reset.
#pragma once

#include "codec/snac.hpp"
#include "core/context.hpp"

#include <tolvane/sockets.hpp>

#include <any>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::net {
class Connections;
}

namespace tolvane::core {

// Runs when the service connection at index has acknowledged its rates;
// rates is the 01,07 it answered.
using ServiceAction = void (*)(detail::Instance& inst, int index, const codec::SnacView& rates);

// Runs when a request that waited for a new session will never be asked
// for (the reconnection stopped).
using DroppedAction = void (*)(detail::Instance& inst);

struct ServiceRequest {
  ServiceAction ready = nullptr;  // null: nothing more once the rates are acknowledged
  // The connection's client ready goes out later, from the feature (the
  // chat navigation sends it after its rights), not with the rate
  // acknowledgement.
  bool ownClientReady = false;
  std::any payload;  // the feature's own request type
  DroppedAction dropped = nullptr;  // null: the DataDropped of its request says it all
};

// A request that waits for a new session: while a reconnection holds the
// main connection nothing can be asked for, and the index its connection
// will get is not known yet.
struct DeferredService {
  std::uint16_t family = 0;
  std::string ask;  // the 01,04 as it would have gone out
  ServiceRequest request;
};

class ServiceRequests {
 public:
  static constexpr int kSize = kSocketSlots;
  static constexpr std::size_t kMaxDeferred = 100;

  // Replaces the record at index (0..1000; std::out_of_range otherwise).
  void Write(int index, ServiceRequest request);
  // The record at index; null where none is kept.
  const ServiceRequest* Find(int index) const;
  void Erase(int index) { records_.erase(index); }
  // Forgets the records of the connections (a new sign-on); what waits for
  // a new session stays.
  void Reset() noexcept { records_.clear(); }

  // Keeps a request until the session is back; std::length_error beyond
  // kMaxDeferred, and nothing is kept.
  void Defer(DeferredService deferred);
  // While a new session asks for what it restores (its rooms, then what
  // waited), one service at a time: a command's request waits its turn
  // behind them (AskForService defers it).
  bool Restoring() const noexcept { return restoring_; }
  void SetRestoring(bool restoring) noexcept { restoring_ = restoring; }
  // The oldest that waits, now taken; nullopt when none waits.
  std::optional<DeferredService> TakeFirstDeferred();
  // Everything that waits, in order; none waits after.
  std::deque<DeferredService> TakeDeferred() noexcept { return std::exchange(deferred_, {}); }
  std::size_t DeferredCount() const noexcept { return deferred_.size(); }

  // The payload at index when it is a T; null otherwise.
  template <typename T>
  T* PayloadAt(int index) {
    const auto found = records_.find(index);
    return found == records_.end() ? nullptr : std::any_cast<T>(&found->second.payload);
  }
  template <typename T>
  const T* PayloadAt(int index) const {
    const auto found = records_.find(index);
    return found == records_.end() ? nullptr : std::any_cast<T>(&found->second.payload);
  }
  // The lowest index whose payload is a T.
  template <typename T>
  std::optional<int> FindPayload() const {
    for (const auto& [index, r] : records_)
      if (std::any_cast<T>(&r.payload) != nullptr) return index;
    return std::nullopt;
  }

 private:
  std::map<int, ServiceRequest> records_;  // by connection index
  std::deque<DeferredService> deferred_;
  bool restoring_ = false;
};

// Writes request for the index the next connection will get (one above the
// highest socket).  Throws std::out_of_range when that would be beyond index
// 1000.  Returns the index.
int RegisterServiceRequest(const net::Connections& net, ServiceRequests& requests, ServiceRequest request);

}  // namespace tolvane::core
