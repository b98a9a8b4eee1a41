#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the Windows-only files
# compiled for Windows (syntax only), the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors) with the
# whole unit-test suite in parallel, then a bounded run of every fuzz target.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$KV3_ROOT"

bash scripts/setup.sh

# The Windows side of the code, which nothing below compiles.
bash scripts/windows_check.sh

cmake --preset ci >/dev/null
# The layers point one way: no upward include, no cycle of library targets.
bash scripts/check_layers.sh "$KV3_ROOT" build/ci
cmake --build --preset ci -j "$KV3_JOBS"

# Tests that present to a window need a display: start a virtual one when there is none.
# Window tests fail rather than skip here, so a missing display cannot pass unseen.
export KV3_REQUIRE_DISPLAY=1
# Tests that grab the pointer get a virtual display of their own, where no other
# test's window can take the focus from them.
pointer_display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$pointer_display_file" 2>/dev/null &
pointer_xvfb=$!
trap 'kill "$pointer_xvfb" 2>/dev/null; rm -f "$pointer_display_file"' EXIT
for _ in $(seq 100); do
    [ -s "$pointer_display_file" ] && break
    sleep 0.1
done
[ -s "$pointer_display_file" ] || { echo "test: the pointer tests' virtual display did not start" >&2; exit 1; }
export KV3_POINTER_DISPLAY=":$(tr -d '[:space:]' <"$pointer_display_file")"
ctest_cmd=(ctest --preset ci -j "$KV3_JOBS")
if [ -z "${DISPLAY:-}" ]; then
    ctest_cmd=(xvfb-run -a -s "-screen 0 1280x1024x24" "${ctest_cmd[@]}")
fi
"${ctest_cmd[@]}"

# The threaded launcher modules' tests again under ThreadSanitizer.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$KV3_JOBS"
ctest --preset tsan -j "$KV3_JOBS"

# The unit tests above wrote the fuzz targets' seed corpus into build/ci/seed-corpus.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$KV3_JOBS"
bash scripts/fuzz.sh build/fuzz build/ci/seed-corpus ${KV3_FUZZ_SECONDS:+"$KV3_FUZZ_SECONDS"}

echo "test: all passed"
