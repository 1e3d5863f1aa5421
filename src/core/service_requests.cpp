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

int RegisterServiceRequest(const net::Connections& net, ServiceRequests& requests, ServiceRequest request) {
  const int index = net.NextIndex();
  requests.Write(index, std::move(request));
  return index;
}

}  // namespace tolvane::core
