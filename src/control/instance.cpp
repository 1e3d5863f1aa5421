#include "control/instance.hpp"

namespace tolvane::detail {
namespace {
TolvaneEvents& SilentEvents() {
  static TolvaneEvents silent;
  return silent;
}
}  // namespace

Instance::Instance(std::unique_ptr<SocketArray> socketArray, TolvaneEvents* sink)
    : sockets(std::move(socketArray)) {
  SetEvents(sink);
  sockets->SetListener(&router);
}

Instance::~Instance() {
  if (sockets) sockets->SetListener(nullptr);
}

void Instance::SetEvents(TolvaneEvents* sink) { events = sink ? sink : &SilentEvents(); }

}  // namespace tolvane::detail
