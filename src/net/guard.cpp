#include "net/guard.hpp"

namespace tolvane::net {

std::string CurrentFailure() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      const std::string what = e.what();
      return what.empty() ? std::string("unknown exception") : what;
    } catch (...) {
      return "unknown exception";
    }
  } catch (...) {
    // Not even the text could be made (out of memory).
    return {};
  }
}

void Report(Upstream& upstream, int index, const char* source, std::string reason) noexcept {
  try {
    upstream.OnDiagnostic(Diagnostic{index, source, std::move(reason)});
  } catch (...) {
  }
}

}  // namespace tolvane::net
