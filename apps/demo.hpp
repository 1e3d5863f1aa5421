// `tolvane demo`: the loopback server in-process and two users, alice and
// bob, going through a short script of steps, each bounded in time.
#pragma once

namespace tolvane::app {

struct DemoOptions {
  bool quiet = false;  // no step narration on standard error
};

// Returns the exit status (exit_codes.hpp).
int RunDemo(const DemoOptions& options);

}  // namespace tolvane::app
