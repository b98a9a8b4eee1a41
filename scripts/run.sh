#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the optimised build and runs the main
# program `kv3` with the arguments given. Until the program target exists this
# builds everything and says so.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$KV3_ROOT"

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$KV3_JOBS"

if [ -x build/release/kv3 ]; then
    exec build/release/kv3 "$@"
fi
echo "run: everything is built; the kv3 program itself is not part of the build yet"
