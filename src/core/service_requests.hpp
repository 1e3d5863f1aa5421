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
#include <map>
#include <optional>

namespace tolvane::net {
class Connections;
}

namespace tolvane::core {

// Runs when the service connection at index has acknowledged its rates;
// rates is the 01,07 it answered.
using ServiceAction = void (*)(detail::Instance& inst, int index, const codec::SnacView& rates);

struct ServiceRequest {
  ServiceAction ready = nullptr;  // null: nothing more once the rates are acknowledged
  // The connection's client ready goes out later, from the feature (the
  // chat navigation sends it after its rights), not with the rate
  // acknowledgement.
  bool ownClientReady = false;
  std::any payload;  // the feature's own request type
};

class ServiceRequests {
 public:
  static constexpr int kSize = kSocketSlots;

  // Replaces the record at index (0..1000; std::out_of_range otherwise).
  void Write(int index, ServiceRequest request);
  // The record at index; null where none is kept.
  const ServiceRequest* Find(int index) const;
  void Erase(int index) { records_.erase(index); }
  void Reset() noexcept { records_.clear(); }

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
};

// Writes request for the index the next connection will get (one above the
// highest socket).  Throws std::out_of_range when that would be beyond index
// 1000.  Returns the index.
int RegisterServiceRequest(const net::Connections& net, ServiceRequests& requests, ServiceRequest request);

}  // namespace tolvane::core
