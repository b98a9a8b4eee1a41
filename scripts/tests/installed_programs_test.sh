#!/usr/bin/env bash
# The programs as a player gets them: `cmake --install` of a build folder into a
# temporary prefix, the folder moved elsewhere, then each program started there
# with an empty environment. Each must start (a library it cannot find makes the
# loader exit 127) and take the libraries of the build's own dependency prefix
# from beside itself, never from the folders it was built against.
#   installed_programs_test.sh BUILD-DIR [CMAKE]
set -uo pipefail
build=$1
cmake=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

if ! out=$("$cmake" --install "$build" --prefix "$work/first place" 2>&1); then
    echo "FAILED: cmake --install $build:"
    echo "$out"
    exit 1
fi
# Where the folder lies once installed is the player's choice.
mv "$work/first place" "$work/moved here"
P="$work/moved here"

expect() {  # expect CODE TEXT-IN-OUTPUT PROGRAM ARGS...
    local code=$1 text=$2 program=$3
    shift 3
    local out rc
    out=$(cd "$work" && env -i "$P/$program" "$@" 2>&1)
    rc=$?
    if [ "$rc" -ne "$code" ] || ! grep -qF -- "$text" <<<"$out"; then
        fail "$program $* gave $rc (wanted $code with \"$text\"):"
        echo "$out"
    fi
}
expect 0 "kv3 (Korvash 3 rebuild) v" kv3 --version
expect 0 "kv3import (Korvash 3 rebuild) v" kv3import --version
# The helper has no --version: without arguments it names its usage.
expect 2 "kv3indeo --serve" kv3indeo

# Every library resolves, and those that were brought along come from the folder.
for program in kv3 kv3import kv3indeo; do
    libs=$(env -i LD_TRACE_LOADED_OBJECTS=1 "$P/$program" 2>&1)
    if grep -q "not found" <<<"$libs"; then
        fail "$program misses a library:"
        grep "not found" <<<"$libs"
    fi
done
libs=$(env -i LD_TRACE_LOADED_OBJECTS=1 "$P/kv3" 2>&1)
for lib in libSDL3.so.0 libSDL3_ttf.so.0; do
    if ! grep -qF "$lib => $P/$lib" <<<"$libs"; then
        fail "kv3 does not take $lib from its own folder:"
        grep -F "$lib" <<<"$libs"
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "installed programs start: all passed"
