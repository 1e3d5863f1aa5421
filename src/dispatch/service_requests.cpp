#include "dispatch/service_requests.hpp"

#include "control/instance.hpp"
#include "net/connections.hpp"

namespace tolvane::dispatch {

int RegisterServiceRequest(detail::Instance& inst, const std::string& kind, const std::string& data) {
  const int index = net::NextConnectionIndex(inst);
  inst.requests.Write(index, kind, data);
  return index;
}

}  // namespace tolvane::dispatch
