// The one way the engine stops a failure from going further: the step runs,
// and whatever it throws ends that step only and is reported, with the
// connection index and a reason, as a Diagnostic.
#pragma once

#include "net/upstream.hpp"

#include <exception>
#include <string>

namespace tolvane::net {

// The text of the exception being handled: what() of a std::exception,
// "unknown exception" for anything else (and for an empty what()).  Call
// only inside a catch block.
std::string CurrentFailure() noexcept;

// Reports to upstream; a failing report is dropped (there is nowhere left to
// report it to).
void Report(Upstream& upstream, int index, const char* source, std::string reason) noexcept;

// Runs step; a failure is reported as (index, source, reason).  Returns
// whether the step ran to its end.
template <typename Step>
bool Guarded(Upstream& upstream, int index, const char* source, Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    Report(upstream, index, source, CurrentFailure());
    return false;
  }
}

}  // namespace tolvane::net
