#!/usr/bin/env bash
# Runs a Windows program under Wine, as the windows preset's tests run:
#
#   scripts/wine_run.sh PREFIX PROGRAM [ARGS...]
#
# PREFIX is the Wine prefix (its C: drive and registry) kept in the build folder
# and made on first use; the programs that run at once share it, as programs on
# one Windows machine share theirs. No display is needed. The program's exit
# code is this script's; the carriage returns of Windows' text-mode standard
# output are taken out, so that the lines read as the Linux programs' lines do.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: wine_run.sh PREFIX PROGRAM [ARGS...]" >&2; exit 2; }
prefix=$1
shift
command -v wine >/dev/null || { echo "wine_run: wine is missing (Debian packages wine, wine64 and wine32:i386; scripts/setup.sh installs them)" >&2; exit 1; }
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# Wine's .NET and web engines would be fetched from the Internet on the first
# run; nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Debian's Wine has no preloader to hold the fixed addresses a Windows process
# needs before Linux lays out the new process at random: now and then a start
# then fails ("failed to map the shared user data", and CreateProcess answers
# 1359, an internal error). Without the random layout, which every process
# started under this one inherits, each start lays out alike.
norandom=(setarch "$(uname -m)" -R)
mkdir -p "$(dirname "$prefix")"
{
    flock 9
    # The stamp's name changes with what the prefix must hold: this one is
    # made with Wine's 32-bit side, for the codec helper.
    if [ ! -f "$prefix/.kv3-ready-wow64" ]; then
        rm -rf "$prefix"
        DISPLAY= WAYLAND_DISPLAY= "${norandom[@]}" wineboot --init >/dev/null 2>&1
        # The machine's disc drive, D:, holds a disc labelled KV3TEST (a
        # folder of the prefix's own), for the tests of the drives' listing.
        mkdir -p "$prefix/disc"
        echo KV3TEST >"$prefix/disc/.windows-label"
        ln -sfn ../disc "$prefix/dosdevices/d:"
        # The 64-bit view, which Wine's drive service reads: "wine reg" may run
        # the 32-bit reg.exe, whose key would lie in the 32-bit view.
        "${norandom[@]}" wine reg add 'HKLM\Software\Wine\Drives' /v 'd:' /t REG_SZ /d cdrom /f /reg:64 >/dev/null 2>&1
        # The prefix is written out when its server ends.
        wineserver --wait
        [ -f "$prefix/system.reg" ] || { echo "wine_run: Wine did not make its prefix in $prefix" >&2; exit 1; }
        touch "$prefix/.kv3-ready-wow64"
    fi
} 9>"$prefix.lock"
# The program's output goes to files that two followers copy out as it comes
# and stop following once the program ends. Wine's own processes that the
# run starts (its server, the services, a console host) take the run's
# output as theirs and may outlive it: the console host of a curl.exe the
# download tests end was seen to stay for good, now and then. Given a pipe of
# the caller's, they would keep it open, and the caller waiting for its end
# would wait for ever.
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
# Made before the followers start: the program's own redirections may come later.
: >"$files/out"
: >"$files/err"
"${norandom[@]}" wine "$@" <&0 >"$files/out" 2>"$files/err" &
program=$!
tail -s 0.05 -c +1 --pid=$program -f "$files/out" | tr -d '\r' &
tail -s 0.05 -c +1 --pid=$program -f "$files/err" >&2 &
wait $program
rc=$?
wait
exit $rc
