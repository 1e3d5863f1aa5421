// Exit statuses of the tolvane program.
#pragma once

namespace tolvane::app {

inline constexpr int kExitOk = 0;
// Sign-on refused, server unreachable, connection lost, demo step failed,
// server could not listen.
inline constexpr int kExitFailure = 1;
// Bad command-line options, or no password.
inline constexpr int kExitUsage = 2;
// A /waitfor of `tolvane chat` timed out.
inline constexpr int kExitWaitTimedOut = 3;
// `tolvane chat` ended by SIGINT or SIGTERM (after signing off).
inline constexpr int kExitInterrupted = 130;

}  // namespace tolvane::app
