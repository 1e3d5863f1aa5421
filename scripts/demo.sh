#!/usr/bin/env bash
# Sets up the machine, builds, and runs the demo: two users on the built-in
# loopback server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec build/bin/tolvane demo "$@"
