// An engine instance on in-memory sockets, reached below the facade, for the
// few tests that need to put state in place that no host call sets yet.
#pragma once

#include "engine/instance.hpp"
#include "engine/dispatcher.hpp"
#include "support/engine_harness.hpp"
#include "support/memory_rig.hpp"

namespace tolvane::testing {

class InstanceRig : public MemoryRig {
 public:
  InstanceRig() : inst_(TakeSockets(), Events()) {}

  detail::Instance& inst() { return inst_; }

 private:
  detail::Instance inst_;
};

}  // namespace tolvane::testing
