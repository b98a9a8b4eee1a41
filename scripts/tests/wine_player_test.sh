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
#   movie    the splash movie, whose pictures only the tests' codec reads,
#            played by the movie viewer: kv3.exe starts the 32-bit
#            kv3indeo.exe beside it, which loads the copy kv3.exe placed of
#            the install's Ir50_32.dll (here the tests' 32-bit codec, let in
#            by kv3.cfg as a codec other than the one the old game shipped);
#            its shot is judged by kv3_shot_check.exe against the movie
#   crash    kv3.exe's crash test (its test doors) writes the crash's line to
#            its log and ends with 70; a program that breaks with no handler
#            of its own ends at once with its fault's code
#   copy_portable, copy_window, copy_old_names
#            a copy of kv3.exe in a folder of its own, with a least install
#            beside it (a folder holding qbd/reader.qbd) and a video driver
#            that does not exist, so that its start goes as far as opening
#            the window and fails there (exit code 1); then:
#            portable   a portable.txt beside the copy keeps the run's files
#                       in the copy's own user-data folder: the log is there
#            window     the failure to open the window names the graphics
#                       Windows is drawn with, on standard error
#            old_names  a pilot file whose UTF-8 name an earlier setup stored
#                       as Windows-1252 characters ("Ã©" for "é") gets its
#                       right name: the program runs in UTF-8 (its manifest),
#                       the system's code page is 1252 (Wine's prefix), and
#                       the start puts the name right
#
# BUILD is the windows build folder. The disc and copy steps need no display;
# every other step opens the game's window, so its test runs it under a
# display of its own (xvfb-run -a); those runs share a Wine prefix that no
# display-less test uses, as a display-less run's Wine desktop would serve
# them none. The copy steps run in the display-less tests' prefix. The runs'
# files stay in BUILD/wine-player (the main menu's shot as main_menu.png) for
# a look; a copy step's folder in BUILD/wine-copy stays when it fails.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: wine_player_test.sh STEP BUILD [FOLDER]" >&2; exit 2; }
step=$1
build=$(cd "$2" && pwd) || exit 2
folder=${3:-D}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$build/wine-player
prefix=$build/wine-prefix-display
export SDL_AUDIO_DRIVER=dummy
# A program that breaks ends at once with its fault's code: Wine starts no
# debugger (under a display "winedbg --auto" was seen to hang, and the test
# with it until ctest's limit). What the program told before it broke stays
# in its output and its log, which a failed step shows.
export WINEDLLOVERRIDES="winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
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
# The same for a run that ends by breaking: one that still runs after two
# minutes waits for something (a box, a debugger), a failure; the prefix's
# programs are ended then.
run_to_crash() {
  out=$(timeout -k 5 120 "$here/../wine_run.sh" "$prefix" "$@" 2>&1)
  local rc=$?
  [ "$rc" != 124 ] || { WINEPREFIX=$prefix wineserver -k; out="$out (still running after 120 s)"; }
  return "$rc"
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
  movie)
    w=$work/w-movie
    game=$work/movie-game
    rm -rf "$w" "$game" "$work/movie.bmp" "$work/movie.png" "$work/codec.log"
    cp -r "$install" "$game"
    cp "$build/kv3indeo-i686/tools/kv3indeo/libfakecodec.dll" "$game/Ir50_32.dll"
    mkdir -p "$w"
    printf 'indeo_any_codec=1\n' >"$w/kv3.cfg"
    KV3_FAKE_CODEC_LOG=$(winpath "$work/codec.log") KV3_GPU_ANISOTROPY=0 KV3_POINTER_HANDS_OFF=1 \
      run "$build/kv3.exe" --write-dir "$(winpath "$w")" --install "$(winpath "$game")" --hidden --nosound \
      --no-import --movie SPLASH --shot "$(winpath "$work/movie.bmp")" --shot-frame 6 --shot-any
    rc=$?
    [ "$rc" = 0 ] || fail "kv3.exe ended with $rc: $out"
    has_lines "$w/kv3.log" \
      "kv3: movies through the Indeo helper (Indeo 5 from $(winpath "$w")\\codec\\Ir50_32.dll)" \
      "kv3: wrote $(winpath "$work/movie.bmp") (frame 6)"
    # The codec itself was loaded and decoded the pictures: a 64-bit helper
    # could not load it and would have served the movie with its own decoder.
    has_lines "$work/codec.log" "DRV_LOAD" "DRV_OPEN IV50 1"
    grep -q "^ICM_DECOMPRESS 1 key" "$work/codec.log" || fail "the codec decoded no picture"
    run "$build/kv3_shot_check.exe" --movie "$(winpath "$game/video/SPLASH.AVI")" "$(winpath "$work/movie.bmp")" \
      "$(winpath "$work/movie.png")"
    rc=$?
    echo "$out"
    [ "$rc" = 0 ] || fail "the movie's shot does not show its test card"
    show_log "$w/kv3.log"
    ;;
  crash)
    # The crash handlers as kv3.exe's start installs them (a run not hidden),
    # set off by its crash test: the log ends with the crash's line.
    for kind in fault abort; do
      w=$work/w-crash-$kind
      rm -rf "$w"
      KV3_CRASH_TEST=$kind KV3_POINTER_HANDS_OFF=1 run_to_crash "$build/kv3.exe" --write-dir "$(winpath "$w")" --nosound \
        --frames 2
      rc=$?
      [ "$rc" = 70 ] || fail "kv3.exe's crash test ($kind) ended with $rc, not 70: $out"
      last=$(tr -d '\r' <"$w/kv3.log" 2>/dev/null | tail -n 1)
      if [ "$kind" = fault ]; then
        [[ "$last" =~ ^kv3:\ crashed:\ exception\ 0xc0000005\ at\ 0x[0-9a-f]+$ ]] ||
          fail "kv3.log's last line after the access fault: $last"
      else
        [ "$last" = "kv3: crashed: aborted" ] || fail "kv3.log's last line after the abort: $last"
      fi
      [ "$(grep -c "crashed:" "$w/kv3.log" 2>/dev/null)" = 1 ] || fail "kv3.log tells the crash more than once"
      show_log "$w/kv3.log"
    done
    # A program with no handler of its own: a write through a null pointer.
    run_to_crash "$build/sdlfe/startup/sdlfe_log_child.exe" unhandled
    rc=$?
    # Its exit code is 0xc0000005, of which the system's exit status keeps the low byte.
    [ "$rc" = 5 ] || fail "the program that breaks ended with $rc, not 5: $out"
    grep -q "^wine: Unhandled page fault on write access to 0000000000000000 at address " <<<"$out" ||
      fail "Wine did not tell the fault: $out"
    ;;
  copy_portable | copy_window | copy_old_names)
    kind=${step#copy_}
    cw=$build/wine-copy/$kind
    rm -rf "$cw"
    mkdir -p "$cw/copy" "$cw/game/qbd"
    cp "$build/kv3.exe" "$cw/copy/"
    printf reader >"$cw/game/qbd/reader.qbd"
    where=()
    if [ "$kind" = portable ]; then
      : >"$cw/copy/portable.txt"
    else
      # The run's files in a folder of the test's own, not the Wine prefix's user's.
      where=(--write-dir "$(winpath "$cw/write")")
    fi
    if [ "$kind" = old_names ]; then
      mkdir -p "$cw/write/pilots"
      printf pilot >"$cw/write/pilots/Ã©quipe.kv3"
    fi
    (cd "$cw" && SDL_VIDEO_DRIVER=no-such-driver "$here/../wine_run.sh" "$build/wine-prefix" "$cw/copy/kv3.exe" \
      "$(winpath "$cw/game")" "${where[@]}" --hidden --nosound --frames 2 >"$cw/out.txt" 2>"$cw/err.txt")
    rc=$?
    printed="$(cat "$cw/out.txt" "$cw/err.txt")"
    [ "$rc" = 1 ] || fail "exit code $rc (1 expected); it printed: $printed"
    # Wine's own failures end with 1 as well: the run's log tells that the
    # program ran to its end.
    log=$cw/write/kv3.log
    [ "$kind" = portable ] && log=$cw/copy/user-data/kv3.log
    if [ ! -f "$log" ]; then
      fail "no log at $log (did Wine start the program?); it printed: $printed"
    else
      grep -qF "kv3: closed, result 1" "$log" || fail "the log does not end the run: $(cat "$log")"
    fi
    case $kind in
      portable) ;;
      window)
        line="kv3: Korvash 3 could not open its window or graphics (Vulkan on Windows): "
        awk -v want="$line" 'index($0, want) == 1 { found = 1 } END { exit !found }' "$cw/err.txt" ||
          fail "no line beginning \"$line\" on standard error; it printed: $printed"
        ;;
      old_names)
        names=$(ls -A "$cw/write/pilots")
        [ "$names" = "équipe.kv3" ] || fail "the pilots folder holds [$names], not [équipe.kv3]; it printed: $printed"
        ;;
    esac
    [ "$failed" = 0 ] && rm -rf "$cw"
    ;;
  *)
    echo "wine_player_test: no step $step" >&2
    exit 2
    ;;
esac
# The steps in the display prefix end with its Wine machine: its server and
# services outlive the programs a moment, and the next step, under a display
# of its own, would find them still serving the desktop of a display that is
# gone (no Vulkan there).
case $step in
  copy_*) ;;
  *) WINEPREFIX=$prefix timeout 30 wineserver -w || WINEPREFIX=$prefix wineserver -k ;;
esac
[ "$failed" = 0 ] && echo "wine_player_test: $step passed"
exit "$failed"
