#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the Windows build's
# programs and tests under Wine (and the rest of the Windows-only files
# compiled for Windows, syntax only), the programs' optimised build with warnings as
# errors, the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors) with the
# whole unit-test suite in parallel and the tour of every screen with its
# check, then a bounded run of every fuzz target.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$KV3_ROOT"
# A linker that runs out of disk dies of a bus error, not of a message: the log says what room there was.
echo "test: $(df -Ph . | awk 'NR == 2 {print $4}') free on the build's disk"
# make_room <MiB> <folder>...: where the disk holds less than MiB free (KV3_MIN_FREE_MIB
# overrides), the builds named, whose checks have passed, are removed (a later run builds
# them again from the compiler cache), so that the next build finds room.
make_room() {
    local want=${KV3_MIN_FREE_MIB:-$1} free_mib
    shift
    free_mib=$(df -Pm . | awk 'NR == 2 {print $4}')
    [ "$free_mib" -ge "$want" ] && return 0
    echo "test: ${free_mib} MiB free, ${want} MiB wanted for the next build: removing $*"
    rm -rf "$@"
    echo "test: $(df -Pm . | awk 'NR == 2 {print $4}') MiB free now"
}

bash scripts/setup.sh

# The Windows side: the platform layer, the engine's modules, the kit, the
# upgrades and the three programs cross-built with MinGW-w64, the tests run
# under Wine (in a Wine prefix of the build's own, no display needed; among
# them kv3.exe's version, and kv3.exe installing the synthetic disc, playing a
# hidden c1m1 and drawing the main menu, under displays those tests start
# themselves); then the Windows-only files that preset does not build (the
# game's tests), compiled for syntax.
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$KV3_JOBS"
ctest --preset windows -j "$KV3_JOBS"
bash scripts/windows_check.sh

# The programs as scripts/run.sh builds them, optimised, with warnings as errors:
# the optimiser warns of what the sanitizer build's -O1 does not see, and a
# warning there would greet everyone who builds the game.
cmake --preset release-werror >/dev/null
cmake --build --preset release-werror -j "$KV3_JOBS"

# The sanitizer build's programs fill some 19 GB: the finished builds make way where room is short.
make_room 20480 build/windows build/release-werror
cmake --preset ci >/dev/null
# The layers point one way: no upward include, no cycle of library targets.
bash scripts/check_layers.sh "$KV3_ROOT" build/ci
cmake --build --preset ci -j "$KV3_JOBS"

# Tests that present to a window need a display: start a virtual one when there is none.
# Window tests fail rather than skip here, so a missing display cannot pass unseen.
export KV3_REQUIRE_DISPLAY=1
# Each virtual display takes as many clients as the server allows: every SDL
# program holds two connections, and a machine that shows many cores runs that
# many tests at once. Its server's own words go to a log beside the build.
# It never resets: a server that starts afresh each time its last client
# leaves refuses a connection made in that moment, and a window test whose
# program connects as the test's previous xdotool leaves would fail with "No
# available video device".
display_logs=()
display_pids=()
trap 'kill "${display_pids[@]}" 2>/dev/null' EXIT
start_display() {  # <name> <variable>: sets and exports the variable to the display's name, e.g. ":1"
    local log=build/ci/xvfb-$1.log number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -maxclients 2048 3>"$number_file" >"$log" 2>&1 &
    display_pids+=($!)
    display_logs+=("$log")
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        sleep 0.1
    done
    [ -s "$number_file" ] || { echo "test: the $1 virtual display did not start" >&2; cat "$log" >&2; exit 1; }
    export "$2=:$(tr -d '[:space:]' <"$number_file")"
    rm -f "$number_file"
}
# Tests that grab the pointer get a virtual display of their own, where no other
# test's window can take the focus from them.
start_display pointer KV3_POINTER_DISPLAY
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || start_display main DISPLAY
if ! ctest --preset ci -j "$KV3_JOBS"; then
    # A display server that ended in the middle fails every window test after it.
    for i in "${!display_pids[@]}"; do
        if kill -0 "${display_pids[$i]}" 2>/dev/null; then state="still running"; else state="ended"; fi
        echo "test: the virtual display of ${display_logs[$i]} is $state; the end of its log:" >&2
        tail -n 20 "${display_logs[$i]}" >&2
    done
    exit 1
fi

# The tour: every screen a player reaches, shot by the sanitizer build and its
# draw list checked (the build has the test doors); a failed run, a blank
# picture or a finding fails the run. Leaks stay the unit tests' to find: the
# tour's runs end at their shot, in the middle of a mission or a menu.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    bash scripts/tour.sh --build build/ci --check build/ci build/ci/tour

# Once the sanitizer suite has passed, only its seed corpus is needed of its build.
make_room 10240 $(find build/ci -mindepth 1 -maxdepth 1 ! -name seed-corpus)

# The threaded launcher modules' tests again under ThreadSanitizer.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$KV3_JOBS"
ctest --preset tsan -j "$KV3_JOBS"

# The unit tests above wrote the fuzz targets' seed corpus into build/ci/seed-corpus.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$KV3_JOBS"
bash scripts/fuzz.sh build/fuzz build/ci/seed-corpus ${KV3_FUZZ_SECONDS:+"$KV3_FUZZ_SECONDS"}

echo "test: all passed"
