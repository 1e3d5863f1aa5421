#!/usr/bin/env bash
# Configures and builds into build/ (warnings as errors).  Quiet when it
# works; on a failure it prints what the configure or build step said.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build failed: $*" >&2
    exit 1
  fi
}
run cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=ON "$@"
run cmake --build build -j "$jobs"
