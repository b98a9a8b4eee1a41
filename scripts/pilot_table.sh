#!/usr/bin/env bash
# The screen pilot's table: a person-like pilot (kv3's test door
# KV3_TEST_PILOT) plays c1m1, c1m2 and the first Instant Action case on ten
# seeds each, from what the screen shows and through the window system's keys
# and mouse alone, and the table of wins and losses per mission and seed is
# printed, with each mission's count. These are the program tests
# Kv3Person/* (they also run in CI); this prints their table alone.
#
#   bash scripts/pilot_table.sh [DIR]
#
# DIR is a build folder with the test doors (build/dev by default). Without a
# display the runs get a virtual one (xvfb-run -a). Exits with the tests'
# status: non-zero when a mission is won on half its seeds or fewer.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/dev}
test=$build/sdlfe/kv3/kv3_program_test
if [ ! -x "$test" ]; then
  echo "pilot_table: $test is not built (a build with the test doors: cmake --preset dev)" >&2
  exit 2
fi
run=()
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
export SDL_AUDIO_DRIVER=dummy
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"${run[@]}" "$test" --gtest_filter='FirstMissions/Kv3Person.*' >"$out" 2>&1
status=$?
echo "| mission | seed | outcome | mission time | shots | hits |"
echo "|---|---|---|---|---|---|"
# Each mission's rows once (a failed check prints them again).
awk '/^\| (c1m1|c1m2|ia1) \|/ && !seen[$0]++' "$out"
grep '^\[ .* won by the screen pilot \]$' "$out"
[ "$status" -eq 0 ] || grep -E '^\[  FAILED  \]' "$out" | sort -u
exit "$status"
