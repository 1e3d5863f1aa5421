/*
 * Records, at the index the next connection will get, what that connection is to be used for.
 */
#include "dispatch/service_requests.hpp"

namespace tolvane::dispatch {

int RegisterServiceRequest(const net::Connections& net, RequestTable& requests, RequestKind kind,
                           std::string data) {
  const int index = net.NextIndex();
  requests.Write(index, kind, std::move(data));
  return index;
}

}  // namespace tolvane::dispatch
