#!/usr/bin/env bash
# The Windows kv3.exe under Wine, used as a player uses it, one step a ctest
# of the windows preset:
#
#   wine_player_test.sh STEP BUILD [FOLDER]
#
#   disc     kv3testgame.exe writes the synthetic game and its disc image
#   install  kv3.exe --install-from the disc image into FOLDER (default
#            "D"), then plays two frames
#   mission  a hidden c1m1 of 300 frames on the install
#   menu     the main menu shot at frame 60, judged by kv3_shot_check.exe
#
# BUILD is the windows build folder. Every step but disc opens the game's
# window, so its test runs it under a display of its own (xvfb-run -a); those
# runs share a Wine prefix that no display-less test uses, as a display-less
# run's Wine desktop would serve them none. The runs' files stay in
# BUILD/wine-player (the main menu's shot as main_menu.png) for a look.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: wine_player_test.sh disc|install|mission|menu BUILD [FOLDER]" >&2; exit 2; }
step=$1
build=$(cd "$2" && pwd) || exit 2
folder=${3:-D}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$build/wine-player
prefix=$build/wine-prefix-display
export SDL_AUDIO_DRIVER=dummy
# A player's machine that names files in UTF-8: Wine hands the arguments on in
# the locale's encoding.
export LC_ALL=C.UTF-8

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# A Windows program of the build, run in the prefix; its output in $out.
run() {
  out=$("$here/../wine_run.sh" "$prefix" "$@" 2>&1)
}
# The path as the Windows programs name it (Wine's Z: is the machine's /).
winpath() {
  printf 'Z:%s' "${1//\//\\}"
}
# Each line given must stand in the file whole (the Windows programs end
# their lines with "\r\n").
has_lines() {
  local file=$1 line
  shift
  for line in "$@"; do
    tr -d '\r' <"$file" | grep -qxF -- "$line" || fail "$(basename "$file") lacks the line: $line"
  done
}
# The lines given must stand in the file in this order (each as a line's start).
in_order() {
  local file=$1 at=0 line n
  shift
  for line in "$@"; do
    n=$(tr -d '\r' <"$file" | awk -v from="$at" -v want="$line" 'NR > from && index($0, want) == 1 { print NR; exit }')
    if [ -z "$n" ]; then
      fail "$(basename "$file") lacks, after its line $at: $line"
      return
    fi
    at=$n
  done
}
show_log() {
  [ "$failed" = 0 ] || { echo "--- $1"; cat "$1"; }
}

disc=$work/t
install=$work/$folder
case $step in
  disc)
    rm -rf "$work"
    mkdir -p "$work"
    # A program that breaks has its calls told in its output, and ends: the
    # crash box Wine's debugger opens where there is a display would wait
    # for a click for good.
    run reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f ||
      fail "the crash box could not be turned off: $out"
    run "$build/kv3testgame.exe" --only disc "$(winpath "$disc")"
    rc=$?
    [ "$rc" = 0 ] || fail "kv3testgame.exe ended with $rc"
    [ "$out" = "kv3testgame: wrote $(winpath "$disc")" ] || fail "kv3testgame.exe said: $out"
    for f in disc.iso disc.cue disc.bin game/video; do
      [ -e "$disc/$f" ] || fail "no $f written"
    done
    ;;
  install)
    w=$work/w-install-$folder
    rm -rf "$install" "$w"
    run "$build/kv3.exe" --write-dir "$(winpath "$w")" --install-from "$(winpath "$disc/disc.iso")" \
      --install-to "$(winpath "$install")" --hidden --nosound --frames 2
    rc=$?
    [ "$rc" = 0 ] || fail "kv3.exe ended with $rc: $out"
    # What the disc holds: the game's files, its movies in video/.
    files=$(cd "$disc/game" && find . -type f ! -path './video/*' | wc -l)
    movies=$(cd "$disc/game" && find video -type f | wc -l)
    bytes=$(cd "$disc/game" && find . -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
    mb=$(((bytes + 524288) / 1048576))
    has_lines "$w/kv3.log" \
      "kv3: installing Korvash 3 from $(winpath "$disc/disc.iso") into $(winpath "$install")" \
      "kv3: Korvash 3 (a version we don't know, perhaps modded) is installed in $(winpath "$install") ($files files and $movies movies, $mb MB)." \
      "kv3: install $(winpath "$install") saved to kv3.cfg" \
      "kv3: install $(winpath "$install"), write dir $(winpath "$w")" \
      "kv3: closed, result 0"
    # The install is the disc's game, byte for byte, with the install's
    # record and the files' sums beside it.
    extra=$(diff -r "$disc/game" "$install" 2>&1 | grep -vxF -e "Only in $install: kv3-install.txt" \
      -e "Only in $install: virirod-files.sha256")
    [ -z "$extra" ] || fail "the install differs from the disc's game: $extra"
    record=$(printf 'Installed by kv3 --install-from (docs/assets.md, Installing from the disc).\nsource=%s\nversion=unknown\nfiles=%s\nmovies=%s' \
      "$(winpath "$disc/disc.iso")" "$files" "$movies")
    [ "$(cat "$install/kv3-install.txt" 2>/dev/null)" = "$record" ] ||
      fail "kv3-install.txt holds: $(cat "$install/kv3-install.txt" 2>&1)"
    if (cd "$install" && sha256sum -c --quiet virirod-files.sha256 >/dev/null 2>&1); then
      unlisted=$(cd "$disc/game" && find . -type f -printf '%P\n' | sort |
        comm -23 - <(sed 's/^[0-9a-f]*  //' "$install/virirod-files.sha256" | sort))
      [ -z "$unlisted" ] || fail "virirod-files.sha256 lacks: $unlisted"
    else
      fail "the sums of virirod-files.sha256 do not hold"
    fi
    [ "$(tr -d '\r' <"$w/kv3.cfg" 2>/dev/null)" = "install=$(winpath "$install")" ] ||
      fail "kv3.cfg holds: $(cat "$w/kv3.cfg" 2>&1)"
    show_log "$w/kv3.log"
    ;;
  mission)
    w=$work/w-mission
    rm -rf "$w"
    run "$build/kv3.exe" --write-dir "$(winpath "$w")" --install "$(winpath "$install")" --hidden --nosound \
      --mission c1m1 --frames 300
    rc=$?
    [ "$rc" = 0 ] || fail "kv3.exe ended with $rc: $out"
    has_lines "$w/kv3.log" "kv3: install $(winpath "$install"), write dir $(winpath "$w")"
    # The mission's states as the Linux program goes through them: loaded,
    # run, faded in and run to the frames' end.
    in_order "$w/kv3.log" "kv3: state Intro State (frame " "kv3: state Load State (frame " \
      "kv3: load: Ready To Launch" "kv3: state Core State (frame " "kv3: state Fade State (frame " \
      "kv3: state Core State (frame " "kv3: closed, result 0"
    show_log "$w/kv3.log"
    ;;
  menu)
    w=$work/w-menu
    rm -rf "$w" "$work/main_menu.bmp" "$work/main_menu.png"
    KV3_GPU_ANISOTROPY=0 KV3_POINTER_HANDS_OFF=1 run "$build/kv3.exe" --write-dir "$(winpath "$w")" \
      --install "$(winpath "$install")" --hidden --nosound --shot "$(winpath "$work/main_menu.bmp")" \
      --shot-frame 60 --frame-ms 33 --shot-any
    rc=$?
    [ "$rc" = 0 ] || fail "kv3.exe ended with $rc: $out"
    in_order "$w/kv3.log" "kv3: state Main State (frame " "kv3: closed, result 0"
    run "$build/kv3_shot_check.exe" "$(winpath "$work/main_menu.bmp")" "$(winpath "$work/main_menu.png")"
    rc=$?
    echo "$out"
    [ "$rc" = 0 ] || fail "the main menu's shot is not as its dialog draws it"
    show_log "$w/kv3.log"
    ;;
  *)
    echo "wine_player_test: no step $step" >&2
    exit 2
    ;;
esac
[ "$failed" = 0 ] && echo "wine_player_test: $step passed"
exit "$failed"
