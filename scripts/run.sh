#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the optimised build's programs (kv3,
# kv3import, kv3indeo and the synthetic game kv3testgame; the tests and benchmarks
# are built by scripts/test.sh and scripts/bench.sh) and runs the main program
# `kv3` with the arguments given (for example `--install DIR` with the folder of
# the player's own copy of the old game).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$KV3_ROOT"

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$KV3_JOBS" --target kv3_programs

exec build/release/kv3 "$@"
