#include "core/service_requests.hpp"

#include "net/connections.hpp"

#include <stdexcept>
#include <utility>

namespace tolvane::core {

void ServiceRequests::Write(int index, ServiceRequest request) {
  if (index < 0 || index >= kSize) throw std::out_of_range("service request index out of range");
  records_[index] = std::move(request);
}

const ServiceRequest* ServiceRequests::Find(int index) const {
  const auto found = records_.find(index);
  return found == records_.end() ? nullptr : &found->second;
}

void ServiceRequests::Defer(DeferredService deferred) {
  if (deferred_.size() >= kMaxDeferred) throw std::length_error("too many service requests wait for the session");
  deferred_.push_back(std::move(deferred));
}

std::optional<DeferredService> ServiceRequests::TakeFirstDeferred() {
  if (deferred_.empty()) return std::nullopt;
  DeferredService first = std::move(deferred_.front());
  deferred_.pop_front();
  return first;
}

int RegisterServiceRequest(const net::Connections& net, ServiceRequests& requests, ServiceRequest request) {
  const int index = net.NextIndex();
  requests.Write(index, std::move(request));
  return index;
}

}  // namespace tolvane::core
