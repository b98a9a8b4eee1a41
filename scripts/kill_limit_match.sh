#!/usr/bin/env bash
# A network match of three release kv3 on loopback by clicks alone, to a kill
# limit of one kill made by the host's own aimed fire, photographed from start
# to end; converts the pictures a reviewer looks at to PNG.
#
#   bash scripts/kill_limit_match.sh [--build DIR] OUT
#
# Each game has its own HOME, write folder and pilot (Hosta, Jory, Kell) and a
# 640 x 480 window. Hosta: MULTIPLAYER, the pilot's ACCEPT, HOST, the kill
# limit's back arrow (5 kills to 1), LOCK OPTIONS and its OK once three are
# in, READY, START. Jory and Kell: MULTIPLAYER, ACCEPT, the first row the LAN
# search lists, JOIN, READY. In the mission the host keeps 40 m from the
# nearest mech with its weapons on that mech's torso (--net-ahead) and holds
# its fire (--hold-ingame); every game opens its HUD objectives box (F12),
# which in a network game is the score board. Hosta and Jory take a picture
# every mission frame, Kell every frame from its start (the lobby with three
# players). Some 6 GB of BMP while it runs; OUT/png keeps the chosen frames,
# OUT/runs the logs. Exits non-zero when a game fails or no kill came.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$here/../build/release
if [ "${1:-}" = "--build" ]; then build=$(cd "$2" && pwd) || exit 2; shift 2; fi
if [ $# -ne 1 ]; then echo "usage: bash scripts/kill_limit_match.sh [--build DIR] OUT" >&2; exit 2; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${MATCH_UNDER_XVFB:-}" ]; then
  exec env MATCH_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --build "$build" "$@"
fi
mkdir -p "$1" || exit 2
out=$(cd "$1" && pwd)
runs=$out/runs
rm -rf "$runs" "$out/png"
mkdir -p "$runs" "$out/png"
for name in $(env | sed -n 's/^\(KV3_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export SDL_AUDIO_DRIVER=dummy
"$build/kv3testgame" "$runs/T" >/dev/null 2>&1 || exit 2
install=$runs/T/game
port=$((30000 + $$ % 20000))
for n in Hosta Jory Kell; do
  mkdir -p "$runs/$n/pilots" "$runs/$n/home"
  cp "$install/pilots/Ranna.kv3" "$runs/$n/pilots/$n.kv3"
done
menus=(--hidden --nosound --frame-ms 33 --window 640x480 --click-at 520,168@20 --click-at 520,318@50)
HOME=$runs/Hosta/home "$build/kv3" --write-dir "$runs/Hosta" "$install" --frames 4000000 --frames-ingame 2400 \
  --click-at 480,185@120 --click-at 412,95@150 --click-players 480,385@30/3 --click-players 250,380@60/3 \
  --click-can-ready 490,340@20 --click-can-start 540,445@150 "${menus[@]}" --net-discovery $port \
  --net-soak --net-ahead 40 --hold-ingame 30:3000 --tap-ingame 88@100 \
  --shot "$runs/Hosta.bmp" --shot-any --shot-frame-ingame 2300 --shot-series 2290 >"$runs/Hosta.out" 2>&1 &
pids=($!)
for _ in $(seq 1 300); do grep -q "lobby entered 1" "$runs/Hosta/kv3.log" 2>/dev/null && break; sleep 0.3; done
for n in Jory Kell; do
  shots=(--shot "$runs/$n.bmp" --shot-any --shot-frame-ingame 2300 --shot-series 2290)
  [ $n = Kell ] && shots=(--shot "$runs/$n.bmp" --shot-any --shot-frame 2700 --shot-series 2680)
  HOME=$runs/$n/home "$build/kv3" --write-dir "$runs/$n" "$install" --frames 4000000 --frames-ingame 2400 \
    --click-sessions 250,72@10/1 --click-sessions 480,135@20/1 --click-can-ready 490,340@20 \
    "${menus[@]}" --net-lan 127.0.0.1:$port --net-soak --tap-ingame 88@100 "${shots[@]}" >"$runs/$n.out" 2>&1 &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
# The frames to look at: each game's view of the others 200 frames into the
# mission; the score board some 2 s before the fade into the Multi-Exit state
# ends, while the kill's words show; the lobby 2 s after it; Kell's lobby 60
# frames before it left it. A series picture is named by its mission frame:
# the process frame less the frame the mission came in (the shot's own frame
# less its 2300).
state_frame() {  # LOG STATE -> the process frame of the state's last entry
  grep -o "state $2 (frame [0-9]*)" "$1" | tail -1 | grep -o "[0-9]*"
}
pick() {  # GAME FRAME NAME
  [ -f "$runs/$1_$2.bmp" ] && "$build/kv3picture" "$runs/$1_$2.bmp" "$out/png/$3.png" >/dev/null
}
for n in Hosta Jory; do
  pick $n 200 "view_$n"
  shot=$(grep -o "wrote $runs/$n.bmp (frame [0-9]*)" "$runs/$n/kv3.log" | grep -o "[0-9]*)" | tr -d ')')
  exit_at=$(state_frame "$runs/$n/kv3.log" "Multi-Exit State")
  if [ -n "$shot" ] && [ -n "$exit_at" ]; then
    pick $n $((exit_at - shot + 2300 - 60)) "scoreboard_$n"
    pick $n $((exit_at - shot + 2300 + 60)) "after_$n"
  fi
done
lobby_left=$(grep -o "state Load State (frame [0-9]*)" "$runs/Kell/kv3.log" | head -1 | grep -o "[0-9]*")
[ -n "$lobby_left" ] && pick Kell $((lobby_left - 60)) lobby_three_Kell
in_game=$(state_frame "$runs/Kell/kv3.log" "Core State")
[ -n "$in_game" ] && pick Kell $((in_game + 200)) view_Kell
find "$runs" -maxdepth 1 -name '*_*.bmp' -delete
grep -q "killed by player 1" "$runs/Hosta/kv3.log" || failed=1
ls "$out/png"
exit $failed
