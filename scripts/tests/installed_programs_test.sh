#!/usr/bin/env bash
# The programs as a player gets them: `cmake --install` of a build folder into a
# temporary prefix, the folder moved elsewhere, then each program started there
# with an empty environment. Each must start (a library it cannot find makes the
# loader exit 127) and take the libraries of the build's own dependency prefix
# from beside itself, never from the folders it was built against.
#   installed_programs_test.sh BUILD-DIR [CMAKE]
set -uo pipefail
build=$(cd "$1" && pwd)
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
    out=$(cd "${from:-$work}" && env -i "$P/$program" "$@" 2>&1)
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

# No program looks for its libraries in the folder it is started from, the
# build folder's nor the installed ones: an empty file there named as each
# library a program needs is never taken for it.
from=$work/planted
mkdir -p "$from"
for program in kv3 kv3import kv3indeo; do
    for dir in "$build" "$P"; do
        readelf -d "$dir/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r lib; do
            : >"$from/$lib"
        done
    done
done
[ "$(ls "$from" | wc -l)" -ge 8 ] || fail "only $(ls "$from" | wc -l) library names were read from the programs"
installed=$P
for P in "$installed" "$build"; do
    expect 0 "kv3 (Korvash 3 rebuild) v" kv3 --version
    expect 0 "kv3import (Korvash 3 rebuild) v" kv3import --version
    expect 2 "kv3indeo --serve" kv3indeo
done
P=$installed
unset from

# Every document a text of the programs names is in the install where the text
# says: the docs/... paths of the code, the starter mods' guides
# (docs/starter-mods/KIND.md), and every other NAME.md in a string of the
# programs' code (the not-ported notes --verbose prints, "(module-starts.md)";
# the modding reference's "docs/twod.md, menus.md", "(craters.md, section
# 3)"), which is in docs/ too. The one name left out is the valve map's link
# to a README.md beside the maps in the folder the player gives it: the
# program writes the maps there and leaves that file to its reader.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
code_dirs=()
for d in korv3 sdlfe draxel tolvek tools upgrades platform; do code_dirs+=("$source_dir/$d"); done
named=$(grep -rhoE --include='*.cpp' --include='*.h' --include='*.def' --exclude-dir=tests 'docs/[A-Za-z0-9_/-]+\.md' \
    "${code_dirs[@]}" | sort -u)
strings=$(grep -rhoE --include='*.cpp' --include='*.h' --include='*.def' --exclude-dir=tests '"([^"\\]|\\.)*"' \
    "${code_dirs[@]}")
bare=$(grep -oE '[A-Za-z0-9_][A-Za-z0-9_/.-]*\.md\b' <<<"$strings" | grep -v '/' | grep -vx 'README\.md' |
    sed 's/^/docs\//' | sort -u)
grep -qF '[README.md](README.md)' "$source_dir/korv3/valvemap/valve_map.cpp" ||
    fail "the valve map no longer links README.md: drop its exception here"
[ "$(grep -c . <<<"$bare")" -ge 5 ] || fail "only $(grep -c . <<<"$bare") bare document names were read from the code"
for guide in "$source_dir"/docs/starter-mods/*.md; do named+=$'\n'"docs/starter-mods/$(basename "$guide")"; done
documents=0
while read -r doc; do
    [ -n "$doc" ] || continue
    documents=$((documents + 1))
    [ -f "$P/$doc" ] || fail "a text of the programs names $doc; the install lacks it"
done < <(printf '%s\n%s\n' "$named" "$bare" | sort -u)
[ "$documents" -ge 15 ] || fail "only $documents documents were read from the code"
[ -f "$P/README.txt" ] || fail "the install lacks README.txt"

# Every library resolves, and those that were brought along come from the folder.
for program in kv3 kv3import kv3indeo; do
    libs=$(env -i LD_TRACE_LOADED_OBJECTS=1 "$P/$program" 2>&1)
    if grep -q "not found" <<<"$libs"; then
        fail "$program misses a library:"
        grep "not found" <<<"$libs"
    fi
done

# A run that never calls into SDL does not load it, nor its fonts' library:
# kv3 loads them on first use, and a missing one ends only the run that needs it.
# (The session below shows that a run which needs them takes them from beside itself.)
out=$(cd "$work" && env -i LD_DEBUG=libs "$P/kv3" --version 2>&1)
if grep -E 'calling init: .*lib(SDL3|SDL3_ttf)\.so' <<<"$out"; then
    fail "kv3 --version loaded SDL"
fi

# The installed kv3 plays the synthetic game as a new player would: it installs
# it from its disc image and reaches the main menu, its texts drawn with the
# fonts installed beside it and the setup menu's badge found there. The display
# (and its key) is all it is given, and the leak check is off in the sanitizer
# build, as for every session the tests run.
if [ -n "${DISPLAY:-}" ] && [ -x "$build/kv3testgame" ]; then
    "$build/kv3testgame" "$work/demo" >/dev/null 2>&1 || fail "kv3testgame $work/demo"
    out=$(cd "$work" && env -i DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} LD_DEBUG=libs \
        ASAN_OPTIONS=detect_leaks=0 "$P/kv3" --write-dir "$work/W" --install-from "$work/demo/disc.iso" \
        --hidden --nosound --frames 5 2>&1)
    rc=$?
    log=$(cat "$work/W/kv3.log" 2>/dev/null)
    # The loader's words go where the program's standard error goes: its log, once it is open.
    for lib in libSDL3.so.0 libSDL3_ttf.so.0; do
        grep -qF "calling init: $P/$lib" <<<"$out$log" ||
            fail "the installed kv3's session did not take $lib from its own folder"
    done
    lines=("kv3: menu: badge badge_kv3.png" "kv3: closed, result 0")
    # A system with an Arial of its own serves it ahead of the installed font.
    if [ -z "$(find /usr/local/share/fonts /usr/share/fonts -iname arial.ttf -print -quit 2>/dev/null)" ]; then
        lines+=("kv3: note: arial.ttf isn't in the game folder; using $P/assets/fonts/LiberationSans-Regular.ttf")
    fi
    for line in "${lines[@]}"; do
        if ! grep -qF -- "$line" <<<"$log"; then
            fail "the installed kv3's session (exit code $rc) did not log \"$line\":"
            echo "$out"
            echo "$log"
        fi
    done
    if grep -qF "its text will be blank" <<<"$log"; then
        fail "the installed kv3 left a text blank:"
        grep -F "its text will be blank" <<<"$log"
    fi

    # Without its fonts' library the install still answers a version query, and
    # the launcher, which draws texts, ends with a sentence that names the library.
    mv "$P/libSDL3_ttf.so.0" "$work/libSDL3_ttf.so.0.aside"
    expect 0 "kv3 (Korvash 3 rebuild) v" kv3 --version
    out=$(cd "$work" && env -i DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} ASAN_OPTIONS=detect_leaks=0 \
        KV3_CATALOG_URL=file:///nonexistent/games.json "$P/kv3" --write-dir "$work/W2" --launcher-shot "$work/l.bmp" 2>&1)
    rc=$?
    out+=$(cat "$work/W2/kv3.log" 2>/dev/null)
    if [ "$rc" -ne 127 ] || ! grep -qF "kv3: the library libSDL3_ttf.so.0 cannot be loaded" <<<"$out"; then
        fail "the launcher without its fonts' library gave $rc:"
        echo "$out"
    fi
    mv "$work/libSDL3_ttf.so.0.aside" "$P/libSDL3_ttf.so.0"
else
    echo "the installed kv3's session: skipped (no display or no kv3testgame in $build)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed programs start: all passed"
