#!/usr/bin/env bash
# The tour: photographs every screen a player can reach in the synthetic game,
# and a fight, through kv3's own test drivers, and writes one PNG per screen and
# OUT/index.html (each screen's command, exit code, time and log tail).
#
#   bash scripts/tour.sh [--build DIR] OUT
#
# DIR is the build folder (build/release by default: what a player gets). Each
# run gets a fresh synthetic game (kv3testgame), a HOME and a write folder of
# its own under OUT/runs/NAME, and `timeout -k 3 60`. No KV3_* variable is set
# and no font is copied in: the game reads what the synthetic install holds.
# Without a display the whole tour runs under one `xvfb-run -a`, so that the
# programs of a networked pair share one X server.
#
# Exits non-zero when a run fails, times out, or its picture is missing or
# blank (kv3picture: one colour on 99 % of it or more), unless the screen is
# listed in scripts/tour-known.txt with the issue that mends it; a listed
# screen that passes fails the tour too, until its row goes.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build/release
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: bash scripts/tour.sh [--build DIR] OUT" >&2
  exit 2
fi
for program in kv3 kv3testgame kv3picture; do
  if [ ! -x "$build/$program" ]; then
    echo "tour: $build/$program is not built (cmake --build --preset release)" >&2
    exit 2
  fi
done

# One X server for the whole tour.
if [ -z "${TOUR_UNDER_XVFB:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec env TOUR_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" --build "$build" "$@"
fi
unset TOUR_UNDER_XVFB

mkdir -p "$1" || exit 2
out=$(cd "$1" && pwd)
known_file=$here/tour-known.txt
runs=$out/runs
rm -rf "$runs"
mkdir -p "$runs"
results=$out/results.tsv
: >"$results"

# The game's own variables stay out of every run.
for name in $(env | sed -n 's/^\(KV3_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export SDL_AUDIO_DRIVER=dummy

known_reason() {  # NAME -> the issue that mends it, or nothing
  [ -f "$known_file" ] || return 0
  awk -F'\t' -v n="$1" '$1 == n { print $2; exit }' "$known_file"
}

# prepare NAME: a fresh synthetic game, HOME and write folder.
prepare() {
  local dir=$runs/$1
  mkdir -p "$dir/home"
  "$build/kv3testgame" "$dir/T" >"$dir/testgame.txt" 2>&1
}

# launch NAME ARGS...: runs kv3 in NAME's folder, in the background when
# TOUR_BACKGROUND is set (its pid in TOUR_PID), and records the command.
launch() {
  local name=$1
  shift
  local dir=$runs/$name
  local -a command=(timeout -k 3 60 "$build/kv3" --write-dir "$dir/w" --install "$dir/T/game" --nosound "$@")
  printf '%q ' "${command[@]}" >"$dir/command.txt"
  date +%s.%N >"$dir/start.txt"
  (cd "$dir" && HOME=$dir/home exec "${command[@]}" >"$dir/out.txt" 2>&1)
}

# finish NAME CODE SHOT [LINE]: judges the run and its picture.
finish() {
  local name=$1 code=$2 shot=$3 line=${4:-}
  local dir=$runs/$name
  local start end
  start=$(cat "$dir/start.txt")
  end=$(date +%s.%N)
  printf '%.1f' "$(echo "$end - $start" | bc)" >"$dir/time.txt"
  echo "$code" >"$dir/code.txt"
  local verdict="" judged=""
  if [ "$code" = 124 ] || [ "$code" = 137 ]; then
    verdict="timed out"
  elif [ "$code" != 0 ]; then
    verdict="ended with $code"
  fi
  if [ -n "$line" ]; then
    if ! grep -qF -- "$line" "$dir/w/kv3.log" "$dir/out.txt" 2>/dev/null; then
      verdict="${verdict:+$verdict; }no line \"$line\""
    fi
  fi
  if [ -n "$shot" ]; then
    if [ ! -f "$shot" ]; then
      verdict="${verdict:+$verdict; }no picture"
    else
      judged=$("$build/kv3picture" "$shot" "$out/$name.png")
      case $? in
        0) ;;
        3) verdict="${verdict:+$verdict; }blank" ;;
        *) verdict="${verdict:+$verdict; }${judged#*: }" ;;
      esac
    fi
  fi
  local reason status
  reason=$(known_reason "$name")
  if [ -z "$verdict" ] && [ -z "$reason" ]; then
    status=ok
  elif [ -z "$verdict" ]; then
    status="passes: remove its row from tour-known.txt"
    verdict="listed as \"$reason\""
  elif [ -n "$reason" ]; then
    status=known
    verdict="$verdict (known: $reason)"
  else
    status=FAILED
  fi
  printf '%s\t%s\t%s\t%s\n' "$name" "$status" "$verdict" "${judged#*: }" >>"$results"
  printf 'tour: %-22s %-8s %s\n' "$name" "${status%%:*}" "$verdict"
}

# shot NAME FRAME ARGS...: a run whose --shot at FRAME is the screen; with
# `line=TEXT shot ...` its log must hold TEXT too.
shot() {
  local name=$1 frame=$2
  shift 2
  prepare "$name"
  local file=$runs/$name/$name.bmp
  launch "$name" --shot "$file" --shot-frame "$frame" "$@"
  finish "$name" $? "$file" "${line:-}"
}

# Click places, in the game's 640 x 480 units, are the middles of the
# synthetic dialogs' controls (testing/synthetic/start_files.cpp, mission.cpp):
# the main menu's buttons 200 x 36 at x 420 from y 50, 50 apart (NEW CAMPAIGN
# at 20, 50); the pilot screen's ACCEPT at 420, 300; the briefing's LAUNCH at
# 510, 420 and MECHLAB at 245, 420 (110 x 36); the credits' CANCEL at 20, 430.
ia=520,68 campaign=120,68 multiplayer=520,168 training=520,218 options=520,268 credits=520,318 quit=520,368
pilot_accept=520,318 launch=565,438 mechlab=300,438
menus=(--frame-ms 33)
mission=(--mission c1m1 --fixed-clock --frame-ms 33)

# The menus.
shot main 60 "${menus[@]}"
shot pilot 60 "${menus[@]}" --shot-any --click-at "$ia@20"
shot instant_action 90 "${menus[@]}" --shot-any --click-at "$ia@20" --click-at "$pilot_accept@50"
shot training 90 "${menus[@]}" --shot-any --click-at "$training@20" --click-at "$pilot_accept@50"
shot briefing 190 "${menus[@]}" --shot-any --briefing c1m1
prepare quit
launch quit "${menus[@]}" --verbose --frames 120 --click-at "$quit@20"
finish quit $? "" "kv3: closed, result 0"
shot mods_campaigns 40 "${menus[@]}" --shot-any --open-mods --mods-entry kv3
shot mods_import 50 "${menus[@]}" --shot-any --open-mods --mods-entry kv3 --click-at 120,342@20
shot mods_missions 50 "${menus[@]}" --shot-any --open-mods --mods-entry kv3 --click-at 120,75@20
shot options 60 "${menus[@]}" --shot-any --click-at "$options@30"
shot options_controls 75 "${menus[@]}" --shot-any --click-at "$options@30" --click-at 120,75@45
shot options_upgrades 75 "${menus[@]}" --shot-any --click-at "$options@30" --click-at 462,173@45
shot credits_60 60 "${menus[@]}" --shot-any --click-at "$credits@20"
shot credits_90 90 "${menus[@]}" --shot-any --click-at "$credits@20"
# Multiplayer: the connect screen, HOST's lobby, and a joiner in it on loopback.
net=(--net-bind 127.0.0.1)
shot connect 40 "${menus[@]}" --shot-any --host --net-port 0 "${net[@]}"
prepare lobby_host
prepare lobby_joiner
host_shot=$runs/lobby_host/lobby_host.bmp
launch lobby_host "${menus[@]}" --shot-any --host --net-port 0 --net-name Hosta "${net[@]}" --frames 400 \
  --shot "$host_shot" --shot-frame 300 --click-at 480,185@20 &
host_pid=$!
port=""
for _ in $(seq 1 300); do
  port=$(sed -n 's/.*hosting on port \([0-9]*\).*/\1/p' "$runs/lobby_host/w/kv3.log" 2>/dev/null | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
joiner_shot=$runs/lobby_joiner/lobby_joiner.bmp
if [ -n "$port" ]; then
  launch lobby_joiner "${menus[@]}" --shot-any --join "127.0.0.1:$port" --net-name Jory "${net[@]}" \
    --shot "$joiner_shot" --shot-frame 120 --click-at 480,135@20
  joiner_code=$?
else
  echo "the host named no port" >"$runs/lobby_joiner/out.txt"
  echo 'kv3 --join (no host port)' >"$runs/lobby_joiner/command.txt"
  date +%s.%N >"$runs/lobby_joiner/start.txt"
  joiner_code=1
fi
wait "$host_pid"
finish lobby_host $? "$host_shot"
finish lobby_joiner "$joiner_code" "$joiner_shot"
# The mech lab from the briefing (c1m2's: the first mission's briefing offers
# no MECHLAB), the setup menu (Shift+Alt+F1) and its pages, the pause screen
# (Escape in a mission).
shot mech_lab 300 "${menus[@]}" --shot-any --briefing c1m2 --click-at "$mechlab@200"
# The lab's mech a few frames on: its walk has moved its legs.
shot mech_lab_later 308 "${menus[@]}" --shot-any --briefing c1m2 --click-at "$mechlab@200"
setup_menu=(--tap 42@20:30 --tap 56@20:30 --tap 59@24:26)
line="kv3: menu: open (" shot setup_menu 50 "${menus[@]}" --shot-any "${setup_menu[@]}"
shot setup_menu_page 70 "${menus[@]}" --shot-any "${setup_menu[@]}" --tap 208@40:42
line="kv3: state Pause State" shot pause 60 "${mission[@]}" --verbose --tap 1@30:32
# A mission: frames 1 and 60, a series while the mech turns, a fight.
shot mission_1 1 "${mission[@]}"
shot mission_60 60 "${mission[@]}"
prepare mission_series
series=$runs/mission_series/series.bmp
launch mission_series "${mission[@]}" --tap 32@2:40 --shot "$series" --shot-frame 40 --shot-series 3
code=$?
for n in 38 39; do [ -f "$runs/mission_series/series_$n.bmp" ] || code=${code/#0/1}; done
finish mission_series "$code" "$series"
for n in 38 39; do "$build/kv3picture" "$runs/mission_series/series_$n.bmp" "$out/mission_series_$n.png" >/dev/null; done
shot fight 90 "${mission[@]}" --mech-ahead 40 --fire 30
shot mission_menus 300 "${menus[@]}" --shot-any --briefing c1m1 --click-at "$launch@200"
# The editor (a campaign's mission opened for editing starts with it open:
# Shift+F12 there would close it) and its Mech AI window (EDIT VEHICLES, the
# menu's third row at 60, 248 of the 1280 x 960 window). Shift+F12 itself is
# pressed in the --debug-camera mission.
edit=(--entry kv3 --entry-edit c1 1 --fixed-clock --frame-ms 33 --window 1280x960 --shot-any)
drawn="kv3: the editor's dialogs drawn over the game ("
line=$drawn shot editor 160 "${edit[@]}" --mouse-at 60,248@150
# The Mech AI window is the one list of the editor's dialogs once the pointer
# has left the menu (whose rows show their tips).
line="kv3: the editor's dialogs drawn over the game (1 lists)" shot editor_mech_ai 200 "${edit[@]}" \
  --mouse-at 60,248@160c --mouse-at 1200,900@170
line=$drawn shot editor_shift_f12 60 --mission c1m1 --debug-camera --fixed-clock --frame-ms 33 --window 1280x960 \
  --tap 42@30:38 --tap 88@32:34
# The debriefings after a won and a lost mission.
shot debriefing_won 420 "${menus[@]}" --shot-any --briefing c1m1 --click-at "$launch@200" --win 60
shot debriefing_lost 420 "${menus[@]}" --shot-any --briefing c1m1 --click-at "$launch@200" --lose 60
# The failed form is not the won one.
if cmp -s "$runs/debriefing_won/debriefing_won.bmp" "$runs/debriefing_lost/debriefing_lost.bmp"; then
  awk -F'\t' -v OFS='\t' '$1 == "debriefing_lost" && $2 == "ok" { $2 = "FAILED"; $3 = "the same picture as the won debriefing" }
    { print }' "$results" >"$results.new" && mv "$results.new" "$results"
  echo "tour: debriefing_lost: the same picture as the won debriefing"
fi
# The flying viewer.
shot flying 30 --fly c1m1 --frame-ms 33
# Every test screen of the launcher.
screens=$("$build/kv3" --launcher-shot "$out/none.bmp" --launcher-screen "?" 2>&1 |
  sed -n 's/.*no such launcher screen (\(.*\))/\1/p' | tr -d ' ' | tr ',' '\n' |
  sed 's/^game:KEY/game:kv3/')
for screen in $screens; do
  name=launcher_${screen//:/_}
  prepare "$name"
  file=$runs/$name/$name.bmp
  launch "$name" --launcher-shot "$file" --launcher-screen "$screen"
  finish "$name" $? "$file"
done

# The known rows that name no screen of the tour are mistakes too.
failed=0
if [ -f "$known_file" ]; then
  while IFS=$'\t' read -r name _; do
    case $name in ''|'#'*) continue ;; esac
    if ! awk -F'\t' -v n="$name" '$1 == n { found = 1 } END { exit !found }' "$results"; then
      echo "tour: tour-known.txt lists $name, which the tour does not shoot"
      failed=1
    fi
  done <"$known_file"
fi

# The page.
html_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }
{
  echo '<!doctype html><html><head><meta charset="utf-8"><title>kv3 tour</title>'
  echo '<style>body{font-family:sans-serif;background:#222;color:#ddd}section{margin:1em 0;border-top:1px solid #555}'
  echo 'img{max-width:640px;border:1px solid #666}pre{background:#111;padding:.5em;overflow:auto;max-height:14em}'
  echo '.ok{color:#6c6}.known{color:#cc6}.FAILED,.passes{color:#f66}</style></head><body>'
  echo "<h1>kv3 tour</h1><p>$(date -u '+%Y-%m-%d %H:%M UTC'), build $(printf '%s' "$build" | html_escape)</p>"
  while IFS=$'\t' read -r name status verdict judged; do
    dir=$runs/$name
    echo "<section id=\"$name\"><h2>$name <span class=\"${status%%:*}\">$status</span></h2>"
    [ -n "$verdict" ] && echo "<p>$(printf '%s' "$verdict" | html_escape)</p>"
    [ -n "$judged" ] && echo "<p>$(printf '%s' "$judged" | html_escape)</p>"
    [ -f "$out/$name.png" ] && echo "<img src=\"$name.png\" alt=\"$name\">"
    echo "<p>exit code $(cat "$dir/code.txt" 2>/dev/null), $(cat "$dir/time.txt" 2>/dev/null) s</p>"
    echo "<pre>$(html_escape <"$dir/command.txt")</pre>"
    log=$dir/w/kv3.log
    [ -f "$log" ] || log=$dir/out.txt
    echo "<pre>$(tail -n 20 "$log" 2>/dev/null | html_escape)</pre></section>"
  done <"$results"
  echo '</body></html>'
} >"$out/index.html"

if awk -F'\t' '$2 != "ok" && $2 != "known" { bad = 1 } END { exit !bad }' "$results"; then failed=1; fi
echo "tour: $(grep -c . "$results") screens, $(awk -F'\t' '$2 == "ok"' "$results" | wc -l) ok," \
  "$(awk -F'\t' '$2 == "known"' "$results" | wc -l) known; $out/index.html"
exit $failed
