#!/usr/bin/env bash
# A hidden network game of three kv3 on loopback, on the real clock (no
# --frame-ms), through the synthetic network mission with a time limit: the
# host waits for the two others, all three play the soak to the game's end.
# Meant for the sanitizer build, whose reports end a game at once.
#
#   bash scripts/three_player_soak.sh [--build DIR] [--minutes N] OUT
#
# OUT/runs holds each game's write folder and output. Exits non-zero when a
# game does not end with 0 and its "soak game over" line, or a sanitizer
# reported anything.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$here/../build/ci
minutes=1
while [ $# -gt 1 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then echo "usage: bash scripts/three_player_soak.sh [--build DIR] [--minutes N] OUT" >&2; exit 2; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${SOAK_UNDER_XVFB:-}" ]; then
  exec env SOAK_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --build "$build" --minutes "$minutes" "$@"
fi
mkdir -p "$1" || exit 2
runs=$(cd "$1" && pwd)/runs
rm -rf "$runs"
mkdir -p "$runs"
for name in $(env | sed -n 's/^\(KV3_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export SDL_AUDIO_DRIVER=dummy
# The leak check is off, as in the program tests: a mission's end leaves
# some of its pictures, icons and indexes to the process's exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build/kv3testgame" "$runs/T" >/dev/null 2>&1 || exit 2
install=$runs/T/game
common=(--install "$install" --hidden --nosound --window 640x480 --net-bind 127.0.0.1 --mission c1mp1 --net-soak
        --net-minutes "$minutes")
HOME=$runs "$build/kv3" --write-dir "$runs/Hosta" --host --net-port 0 --net-wait 3 --net-name Hosta "${common[@]}" \
  >"$runs/Hosta.out" 2>&1 &
pids=($!)
port=
for _ in $(seq 1 600); do
  port=$(grep -o "kv3: network: hosting on port [0-9]*" "$runs/Hosta/kv3.log" 2>/dev/null | grep -o "[0-9]*$")
  [ -n "$port" ] && break
  sleep 0.2
done
[ -n "$port" ] || { echo "three_player_soak: the host never hosted" >&2; kill "${pids[0]}"; exit 1; }
for n in Jory Kell; do
  HOME=$runs "$build/kv3" --write-dir "$runs/$n" --join 127.0.0.1:$port --net-name $n "${common[@]}" \
    >"$runs/$n.out" 2>&1 &
  pids+=($!)
done
failed=0
i=0
for n in Hosta Jory Kell; do
  wait "${pids[$i]}"; code=$?
  i=$((i + 1))
  over=$(grep -c "kv3: soak game over" "$runs/$n/kv3.log" 2>/dev/null)
  reports=$(cat "$runs/$n.out" "$runs/$n/kv3.log" 2>/dev/null | grep -c -E "runtime error|AddressSanitizer|LeakSanitizer")
  echo "$n: exit $code, soak game over ${over:-0}, sanitizer reports $reports"
  [ "$code" -eq 0 ] && [ "${over:-0}" -ge 1 ] && [ "$reports" -eq 0 ] || failed=1
done
grep -h "kv3: network: 3 players in\|kv3: soak game over" "$runs"/*/kv3.log
exit $failed
