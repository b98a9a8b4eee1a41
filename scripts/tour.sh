#!/usr/bin/env bash
# The tour: photographs every screen a player can reach in the synthetic game,
# and a fight, through kv3's own test drivers, and writes one PNG per screen and
# OUT/index.html (each screen's command, exit code, time and log tail).
#
#   bash scripts/tour.sh [--build DIR] [--check DOORS] OUT
#
# DIR is the build folder (build/release by default: what a player gets). Each
# run gets a fresh synthetic game (kv3testgame), a HOME and a write folder of
# its own under OUT/runs/NAME, and `timeout -k 3 60`. No KV3_* variable is set
# and no font is copied in: the game reads what the synthetic install holds.
# Without a display the whole tour runs under one `xvfb-run -a`, so that the
# programs of a networked pair share one X server.
#
# Exits non-zero when a run fails, times out, or its picture is missing,
# blank (kv3picture: one colour on 99 % of it or more) or shows the colour
# key (magenta, where nothing was drawn), unless the screen is
# listed in scripts/tour-known.txt with the issue that mends it; a listed
# screen that passes fails the tour too, until its row goes.
#
# --check DOORS runs every screen a second time on DOORS, a build with the test
# doors (build/dev), which writes what its 2D layer, the setup menu and the
# launcher's view drew at the shot (KV3_TEST_DRAW_LIST), and checks that list (kv3picture --check: format
# markers left in texts, texts cut by their boxes or over each other or over
# another control, things outside the screen, texts the message library lacks,
# pictures not found). The pictures stay DIR's. A finding fails the screen
# unless tour-known.txt lists NAME/check with the issue that mends it.
#
# With --check, the launcher's window is shot too, its frame and the picker's
# notice, on DOORS alone (their runs need its offline catalogs).
#
# Two screens with equal pictures fail the tour unless tour-known.txt has a
# row "NAME=OTHER" saying why they may.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build/release
doors=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    --check) doors=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    -h|--help) sed -n '2,33p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: bash scripts/tour.sh [--build DIR] [--check DOORS] OUT" >&2
  exit 2
fi
for program in kv3 kv3testgame kv3picture; do
  if [ ! -x "$build/$program" ]; then
    echo "tour: $build/$program is not built (cmake --build --preset release)" >&2
    exit 2
  fi
done
if [ -n "$doors" ] && [ ! -x "$doors/kv3" ]; then
  echo "tour: $doors/kv3 is not built (cmake --build --preset dev --target kv3)" >&2
  exit 2
fi

# One X server for the whole tour.
if [ -z "${TOUR_UNDER_XVFB:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec env TOUR_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" bash "$0" --build "$build" \
    ${doors:+--check "$doors"} "$@"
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

# door_check NAME ARGS...: with --check, the same run on the door build in
# NAME/door (a fresh game, HOME and write folder of its own), its shot's draw
# list checked; the findings' count lands in NAME/door/verdict.txt (empty:
# none), the findings in NAME/door/check.txt. ARGS are kv3's arguments without
# the --shot FILE pair, which the door run gets a file of its own for.
door_check() {
  [ -n "$doors" ] || return 0
  local name=$1
  shift
  door=1 prepare "$name"
  door=1 launch "$name" --shot "$runs/$name/door/$name.bmp" "$@"
  door_judge "$name"
}

# door_judge NAME: checks NAME/door/draw.jsonl into verdict.txt and check.txt.
door_judge() {
  local dir=$runs/$1/door
  : >"$dir/verdict.txt"
  if [ ! -f "$dir/draw.jsonl" ]; then
    echo "the door build wrote no draw list" >"$dir/verdict.txt"
    return
  fi
  "$build/kv3picture" --check "$dir/draw.jsonl" >"$dir/check.txt"
  case $? in
    0) ;;
    4) echo "$(($(wc -l <"$dir/check.txt") - 1)) draw-list findings" >"$dir/verdict.txt" ;;
    *) echo "draw list not read: $(tail -1 "$dir/check.txt")" >"$dir/verdict.txt" ;;
  esac
}

# With `door` set, prepare and launch work in NAME/door and run the door
# build's kv3, which writes its draw list to NAME/door/draw.jsonl.
run_dir() {
  echo "$runs/$1${door:+/door}"
}

# prepare NAME: a fresh synthetic game, HOME and write folder.
prepare() {
  local dir
  dir=$(run_dir "$1")
  mkdir -p "$dir/home"
  "$build/kv3testgame" "$dir/T" >"$dir/testgame.txt" 2>&1
}

# launch NAME ARGS...: runs kv3 in NAME's folder and records the command.
launch() {
  local name=$1
  shift
  local dir program=$build/kv3
  dir=$(run_dir "$name")
  [ -n "${door:-}" ] && program=$doors/kv3
  local -a command=(timeout -k 3 60 "$program" --write-dir "$dir/w" --install "$dir/T/game" --nosound "$@")
  printf '%q ' "${command[@]}" >"$dir/command.txt"
  date +%s.%N >"$dir/start.txt"
  if [ -n "${door:-}" ]; then
    (cd "$dir" && HOME=$dir/home KV3_TEST_DRAW_LIST=$dir/draw.jsonl exec "${command[@]}" >"$dir/out.txt" 2>&1)
  else
    (cd "$dir" && HOME=$dir/home exec "${command[@]}" >"$dir/out.txt" 2>&1)
  fi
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
  # The draw list of the door build's run, judged on its own known row.
  if [ -n "$doors" ] && [ -d "$dir/door" ]; then
    local found check_reason
    found=$(cat "$dir/door/verdict.txt" 2>/dev/null)
    check_reason=$(known_reason "$name/check")
    if [ -z "$found" ] && [ -n "$check_reason" ]; then
      status="passes: remove its row from tour-known.txt"
      verdict="${verdict:+$verdict; }draw list clean but listed as \"$check_reason\""
    elif [ -n "$found" ] && [ -n "$check_reason" ]; then
      [ "$status" = ok ] && status=known
      verdict="${verdict:+$verdict; }$found (known: $check_reason)"
    elif [ -n "$found" ]; then
      status=FAILED
      verdict="${verdict:+$verdict; }$found"
    fi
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
  local code=$?
  [ -n "${nocheck:-}" ] || door_check "$name" --shot-frame "$frame" "$@"
  finish "$name" $code "$file" "${line:-}"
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
# The Instant Action briefing: INSTANT ACTION, the pilot Ranna (150, 135) and
# ACCEPT (470, 320), then the Instant Action screen's ACCEPT (540, 438).
shot ia_briefing 190 "${menus[@]}" --shot-any --click-at "$ia@20" --click-at 150,135@35 --click-at 470,320@50 \
  --click-at 540,438@100
prepare quit
launch quit "${menus[@]}" --verbose --frames 120 --click-at "$quit@20"
finish quit $? "" "kv3: closed, result 0"
# The quit box over the main menu a few frames after QUIT.
shot quit_box 26 "${menus[@]}" --shot-any --click-at "$quit@20"
shot mods_campaigns 40 "${menus[@]}" --shot-any --open-mods --mods-entry kv3
shot mods_import 50 "${menus[@]}" --shot-any --open-mods --mods-entry kv3 --click-at 120,342@20
# The MISSIONS tab (76 x 17 at 28, 336) turns the campaigns view into the missions view.
shot mods_missions 50 "${menus[@]}" --shot-any --open-mods --mods-entry kv3 --click-at 66,344@20
shot options 60 "${menus[@]}" --shot-any --click-at "$options@30"
shot options_controls 75 "${menus[@]}" --shot-any --click-at "$options@30" --click-at 120,75@45
shot options_upgrades 75 "${menus[@]}" --shot-any --click-at "$options@30" --click-at 462,173@45
# The small fixes' list scrolled down by its 18 rows, a click a row on its DOWN
# arrow (12 x 12 at 624, 388): the rows below the first page.
down_rows=()
for i in $(seq 18); do down_rows+=(--click-at "630,394@$((47 + 3 * i))"); done
shot options_upgrades_more 120 "${menus[@]}" --shot-any --click-at "$options@30" --click-at 462,173@45 "${down_rows[@]}"
# The game options' GRAPHICS (160 x 30 at 40, 160): the graphics and sound options.
shot options_graphics 75 "${menus[@]}" --shot-any --click-at "$options@30" --click-at 120,175@45
shot credits_60 60 "${menus[@]}" --shot-any --click-at "$credits@20"
shot credits_90 90 "${menus[@]}" --shot-any --click-at "$credits@20"
# Multiplayer: the connect screen, HOST's lobby, and a joiner in it on loopback.
net=(--net-bind 127.0.0.1)
shot connect 40 "${menus[@]}" --shot-any --host --net-port 0 "${net[@]}"
# lobby HOST JOINER [NAME...]: HOST hosts and is shot at its frame 300;
# JOINER joins it and is shot at its frame 120; each further player NAME
# (not shot) joins and stays 400 frames. Exit codes in each run's lobby_code.
lobby() {
  local host=$1 joiner=$2
  shift 2
  local hdir jdir
  hdir=$(run_dir "$host")
  jdir=$(run_dir "$joiner")
  prepare "$host"
  prepare "$joiner"
  launch "$host" "${menus[@]}" --shot-any --host --net-port 0 --net-name Hosta "${net[@]}" --frames 400 \
    --shot "$hdir/$host.bmp" --shot-frame 300 --click-at 480,185@20 &
  local host_pid=$! port=""
  for _ in $(seq 1 300); do
    port=$(sed -n 's/.*hosting on port \([0-9]*\).*/\1/p' "$hdir/w/kv3.log" 2>/dev/null | head -1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  local -a others=()
  if [ -n "$port" ]; then
    local player
    for player in "$@"; do
      (runs=$hdir/players && door="" && prepare "$player" &&
        launch "$player" "${menus[@]}" --shot-any --join "127.0.0.1:$port" --net-name "$player" "${net[@]}" \
          --frames 400 --click-at 480,135@20) &
      others+=($!)
    done
    launch "$joiner" "${menus[@]}" --shot-any --join "127.0.0.1:$port" --net-name Jory "${net[@]}" \
      --shot "$jdir/$joiner.bmp" --shot-frame 120 --click-at 480,135@20
    echo $? >"$jdir/lobby_code"
  else
    echo "the host named no port" >"$jdir/out.txt"
    echo 'kv3 --join (no host port)' >"$jdir/command.txt"
    date +%s.%N >"$jdir/start.txt"
    echo 1 >"$jdir/lobby_code"
  fi
  wait "$host_pid"
  echo $? >"$hdir/lobby_code"
  [ ${#others[@]} -eq 0 ] || wait "${others[@]}"
}
lobby lobby_host lobby_joiner
if [ -n "$doors" ]; then
  door=1 lobby lobby_host lobby_joiner
  door_judge lobby_host
  door_judge lobby_joiner
fi
finish lobby_host "$(cat "$runs/lobby_host/lobby_code")" "$runs/lobby_host/lobby_host.bmp"
finish lobby_joiner "$(cat "$runs/lobby_joiner/lobby_code")" "$runs/lobby_joiner/lobby_joiner.bmp"
# The lobby with three players: the host, the shot joiner and Kai.
lobby lobby_three lobby_three_joiner Kai
if [ -n "$doors" ]; then
  door=1 lobby lobby_three lobby_three_joiner Kai
  door_judge lobby_three
  door_judge lobby_three_joiner
fi
finish lobby_three "$(cat "$runs/lobby_three/lobby_code")" "$runs/lobby_three/lobby_three.bmp"
finish lobby_three_joiner "$(cat "$runs/lobby_three_joiner/lobby_code")" \
  "$runs/lobby_three_joiner/lobby_three_joiner.bmp"
# The mech lab from the briefing (c1m2's: the first mission's briefing offers
# no MECHLAB), the setup menu (Shift+Alt+F1) and its pages, the pause screen
# (Escape in a mission).
shot mech_lab 300 "${menus[@]}" --shot-any --briefing c1m2 --click-at "$mechlab@200"
# The lab's mech a few frames on: its walk has moved its legs.
shot mech_lab_later 308 "${menus[@]}" --shot-any --briefing c1m2 --click-at "$mechlab@200"
setup_menu=(--tap 42@20:30 --tap 56@20:30 --tap 59@24:26)
line="kv3: menu: open (" shot setup_menu 50 "${menus[@]}" --shot-any "${setup_menu[@]}"
shot setup_menu_page 70 "${menus[@]}" --shot-any "${setup_menu[@]}" --tap 208@40:42
# Each further page: Down moves to the next page's tab, which shows its page.
downs=(--tap 208@40:42)
for page in 3 4 5 6; do
  downs+=(--tap "208@$((page * 10 + 20)):$((page * 10 + 22))")
  shot "setup_menu_page$page" $((page * 10 + 45)) "${menus[@]}" --shot-any "${setup_menu[@]}" "${downs[@]}"
done
line="kv3: state Pause State" shot pause 60 "${mission[@]}" --verbose --tap 1@30:32
# A mission: frames 1 and 60, a series while the mech turns, a fight.
shot mission_1 1 "${mission[@]}"
shot mission_60 60 "${mission[@]}"
# The cockpit in a wide window (853 x 480: the game between bars) and at 1024 x 768.
shot mission_wide 60 "${mission[@]}" --window 853x480
shot mission_1024 60 "${mission[@]}" --window 1024x768
# The MFD's other modes: D (the damage toggle) steps it once, then twice.
shot mission_mfd_next 60 "${mission[@]}" --tap 32@20:22
shot mission_mfd_last 60 "${mission[@]}" --tap 32@20:22 --tap 32@30:32
prepare mission_series
series=$runs/mission_series/series.bmp
launch mission_series "${mission[@]}" --tap 32@2:40 --shot "$series" --shot-frame 40 --shot-series 3
code=$?
door_check mission_series "${mission[@]}" --tap 32@2:40 --shot-frame 40
for n in 38 39; do [ -f "$runs/mission_series/series_$n.bmp" ] || code=${code/#0/1}; done
finish mission_series "$code" "$series"
for n in 38 39; do "$build/kv3picture" "$runs/mission_series/series_$n.bmp" "$out/mission_series_$n.png" >/dev/null; done
# The fight: the player 80 m from the AI's mech, the view held on it by the
# driver, group 1 held from frame 30; the picture six frames into the first
# discharge, the left arm's beam on the mech (it refills for 1.5 s after it).
shot fight 36 "${mission[@]}" --mech-ahead 80 --fire 30
shot mission_menus 300 "${menus[@]}" --shot-any --briefing c1m1 --click-at "$launch@200"
# The objectives list: the objectives key (F12) shows it, every goal open
# (once the start's SETUP hint has gone from over its place); in c1m2, whose
# valves destroy its raider 240 s in, it comes up by itself after the kill,
# the goal met, the words of the win and the key that leaves the mission.
shot mission_objectives 330 "${mission[@]}" --tap 88@300
shot mission_won 7330 --mission c1m2 --fixed-clock --frame-ms 33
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
# A window wider than the game's 4:3 (1280 x 720): the game in the middle
# between bars, the setup menu's picture and the editor's windows over the
# whole window. EDIT VEHICLES (60, 248 of the 1280 x 960 window) lies at 205,
# 186 of this one.
line="kv3: menu: open (" shot setup_menu_letterboxed 50 "${menus[@]}" --shot-any --window 1280x720 "${setup_menu[@]}"
line="kv3: the editor's dialogs drawn over the game (1 lists)" shot editor_letterboxed 200 \
  --entry kv3 --entry-edit c1 1 --fixed-clock --frame-ms 33 --window 1280x720 --shot-any \
  --mouse-at 205,186@160c --mouse-at 1000,600@170
# The debriefings after a won and a lost mission.
shot debriefing_won 420 "${menus[@]}" --shot-any --briefing c1m1 --click-at "$launch@200" --win 60
shot debriefing_lost 420 "${menus[@]}" --shot-any --briefing c1m1 --click-at "$launch@200" --lose 60
# The won debriefing after a kill: the player's beams destroy the AI's mech
# (group 1 from the mission's 30th frame, the mech kept 80 m ahead and the
# view on it; seed 5) and Ctrl+Q leaves the mission before the turret and the
# tank destroy the player held where it stands: the pilot's kill, the met
# objective's score and the kill's salvage.
line="kv3: message: Objective met: Destroy the target vehicle" shot debriefing_kills 2700 "${menus[@]}" --shot-any \
  --briefing c1m1 --click-at "$launch@200" --seed 5 --mech-ahead 80 --fire 30 --fire-group 1 \
  --tap 29@2400:2406 --tap 16@2402:2404
# The failed form is not the won one.
if cmp -s "$runs/debriefing_won/debriefing_won.bmp" "$runs/debriefing_lost/debriefing_lost.bmp"; then
  awk -F'\t' -v OFS='\t' '$1 == "debriefing_lost" && $2 == "ok" { $2 = "FAILED"; $3 = "the same picture as the won debriefing" }
    { print }' "$results" >"$results.new" && mv "$results.new" "$results"
  echo "tour: debriefing_lost: the same picture as the won debriefing"
fi
# The flying viewer.
# The flying viewer draws no 2D objects: it has no draw list to check.
nocheck=1 shot flying 30 --fly c1m1 --frame-ms 33
# Every test screen of the launcher.
screens=$("$build/kv3" --launcher-shot "$out/none.bmp" --launcher-screen "?" 2>&1 |
  sed -n 's/.*no such launcher screen (\(.*\))/\1/p' | tr -d ' ' | tr ',' '\n' |
  sed 's/^game:KEY/game:kv3/')
for screen in $screens; do
  name=launcher_${screen//:/_}
  prepare "$name"
  file=$runs/$name/$name.bmp
  launch "$name" --launcher-shot "$file" --launcher-screen "$screen"
  code=$?
  # The door build writes the launcher's draw list beside its --launcher-shot.
  if [ -n "$doors" ]; then
    door=1 prepare "$name"
    door=1 launch "$name" --launcher-shot "$runs/$name/door/$name.bmp" --launcher-screen "$screen"
    door_judge "$name"
  fi
  finish "$name" $code "$file"
done
# The launcher's own window: its frame at the end of a short run (the find
# screen of a HOME without the game) and the picker's notice (PICK A FILE
# pressed, the picker answered as cancelled). These runs need the door
# build's offline catalogs and scripted presses (a release build would ask
# the network), so with --check DOORS alone they are shot, picture and draw
# list both, on DOORS.
# window_shot NAME VARIABLE [NAME=VALUE...]: VARIABLE names the picture's file.
window_shot() {
  local name=$1 variable=$2
  shift 2
  prepare "$name"
  local dir=$runs/$name
  local file=$dir/$name.bmp none="file://$dir/offline"
  mkdir -p "$dir/door"
  local -a command=(env "KV3_TEST_DRAW_LIST=$dir/door/draw.jsonl" KV3_LAUNCHER_NOVSYNC=1
    "KV3_CATALOG_URL=$none/games.json" "KV3_GAMES_API=$none/{repo}" "KV3_UPDATE_API=$none/releases"
    KV3_UPDATE_WORLD= KV3_SEARCH_PROGRAM_DIR= KV3_LAUNCHER_FRAMES=60 KV3_LAUNCHER_FRAMES_HOLD=checks
    "$variable=$file" "$@" timeout -k 3 60 "$doors/kv3" --write-dir "$dir/w" --window 854x480 --nosound)
  printf '%q ' "${command[@]}" >"$dir/command.txt"
  date +%s.%N >"$dir/start.txt"
  (cd "$dir" && HOME=$dir/home exec "${command[@]}" >"$dir/out.txt" 2>&1)
  local code=$?
  door_judge "$name"
  finish "$name" $code "$file"
}
if [ -n "$doors" ]; then
  window_shot launcher_window_frame KV3_LAUNCHER_FRAME_SHOT
  window_shot launcher_window_picker KV3_LAUNCHER_PICKER_SHOT KV3_LAUNCHER_NAV=next,press KV3_LAUNCHER_PICKER=cancel
fi

# Two screens with the same picture: one of them did not reach its screen,
# unless a row NAME=OTHER says they may be alike.
declare -A first_of=()
while IFS=$'\t' read -r name _; do
  [ -f "$out/$name.png" ] || continue
  sum=$(md5sum <"$out/$name.png" | cut -d' ' -f1)
  if [ -z "${first_of[$sum]:-}" ]; then
    first_of[$sum]=$name
    continue
  fi
  other=${first_of[$sum]}
  if [ -n "$(known_reason "$other=$name")" ] || [ -n "$(known_reason "$name=$other")" ]; then continue; fi
  awk -F'\t' -v OFS='\t' -v n="$name" -v o="$other" \
    '$1 == n { $2 = "FAILED"; $3 = ($3 == "" ? "" : $3 "; ") "the same picture as " o } { print }' \
    "$results" >"$results.new" && mv "$results.new" "$results"
  echo "tour: $name: the same picture as $other"
done <"$results"

# The known rows that name no screen of the tour are mistakes too.
failed=0
if [ -f "$known_file" ]; then
  while IFS=$'\t' read -r name _; do
    case $name in ''|'#'*) continue ;; esac
    # NAME/check rows count only where the draw lists are checked; NAME=OTHER
    # rows name two screens.
    case $name in */check) [ -n "$doors" ] || continue; name=${name%/check} ;; esac
    for screen in ${name//=/ }; do
      awk -F'\t' -v n="$screen" '$1 == n { found = 1 } END { exit !found }' "$results" && continue
      echo "tour: tour-known.txt lists $screen, which the tour does not shoot"
      failed=1
    done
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
