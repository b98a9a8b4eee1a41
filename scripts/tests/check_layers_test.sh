#!/usr/bin/env bash
# The layer check on small planted trees: a clean tree passes; an upward
# include, an include of the front end from the game, a cycle of library
# targets, an include of a library not linked, one reached only through a
# private link below, and one running up the links each fail with a line
# naming the offence.
set -uo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect CODE TEXT-IN-OUTPUT -- ARGS...
    local code=$1 text=$2
    shift 3
    local out rc
    out=$(bash "$check" "$@" 2>&1)
    rc=$?
    if [ "$rc" -ne "$code" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAILED: check_layers.sh $* gave $rc (wanted $code with \"$text\"):"
        echo "$out"
        failures=$((failures + 1))
    fi
}

tree=$work/tree
mkdir -p "$tree"/{platform,draxel/qa,tolvek/files,upgrades/json,korv3/game,sdlfe/ui,tools/imp,fuzz,bench}
echo '#include "platform/utf8.h"' >"$tree/draxel/qa/a.cpp"
echo '#include "draxel/qa/a.h"' >"$tree/korv3/game/g.cpp"
echo '#include "sdlfe/ui/u.h"' >"$tree/tools/imp/main.cpp"
echo '#include "sdlfe/ui/u.h"' >"$tree/fuzz/fuzz_u.cpp"
echo '#include "korv3/game/g.h"' >"$tree/sdlfe/ui/u.cpp"
expect 0 "point one way" -- "$tree"

echo '#include "korv3/game/g.h"' >"$tree/draxel/qa/b.cpp"
expect 1 "draxel/qa/b.cpp:1:" -- "$tree"
rm "$tree/draxel/qa/b.cpp"

printf '// a comment\n  #  include <korv3/game/g.h>\n' >"$tree/upgrades/json/c.h"
expect 1 "upgrades/json/c.h:2:" -- "$tree"
rm "$tree/upgrades/json/c.h"

echo '#include "sdlfe/ui/u.h"' >"$tree/korv3/game/h.cpp"
expect 1 "korv3/game/h.cpp:1:" -- "$tree"
rm "$tree/korv3/game/h.cpp"
expect 0 "point one way" -- "$tree"

# The engine's folders: an include down passes, one up fails.
mkdir -p "$tree"/korv3/engine/{base,entities,facade}
echo '#include "korv3/engine/base/game_engine.h"' >"$tree/korv3/engine/entities/e.cpp"
echo '#include "korv3/engine/entities/e.h"' >"$tree/korv3/engine/facade/f.cpp"
mkdir -p "$tree/korv3/engine/base/tests"
echo '#include "korv3/engine/facade/f.h"' >"$tree/korv3/engine/base/tests/t.cpp"
expect 0 "point one way" -- "$tree"
echo '#include "korv3/engine/facade/f.h"' >"$tree/korv3/engine/base/b.cpp"
expect 1 "korv3/engine/base/b.cpp:1:" -- "$tree"
rm "$tree/korv3/engine/base/b.cpp"
expect 0 "point one way" -- "$tree"

# The facade's slot folders stand in an order of their own: the lab's slots
# reach the game states' slots, never the other way; the mission hooks reach
# the world's load hooks below them.
mkdir -p "$tree"/korv3/engine/{flow,lab,world_hooks,mission_hooks}
echo '#include "korv3/engine/flow/s.h"' >"$tree/korv3/engine/lab/l.cpp"
echo '#include "korv3/engine/world_hooks/w.h"' >"$tree/korv3/engine/mission_hooks/m.cpp"
expect 0 "point one way" -- "$tree"
echo '#include "korv3/engine/lab/l.h"' >"$tree/korv3/engine/flow/s.cpp"
expect 1 "korv3/engine/flow/s.cpp:1:" -- "$tree"
rm "$tree/korv3/engine/flow/s.cpp"
echo '#include "korv3/engine/mission_hooks/m.h"' >"$tree/korv3/engine/world_hooks/w.cpp"
expect 1 "korv3/engine/world_hooks/w.cpp:1:" -- "$tree"
rm "$tree/korv3/engine/world_hooks/w.cpp"
expect 0 "point one way" -- "$tree"

# A cycle of two static libraries in a configured project.
proj=$work/proj
mkdir -p "$proj"
cat >"$proj/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(cycle LANGUAGES C)
file(WRITE ${CMAKE_BINARY_DIR}/a.c "int a(void) { return 1; }\n")
file(WRITE ${CMAKE_BINARY_DIR}/b.c "int b(void) { return 2; }\n")
add_library(liba STATIC ${CMAKE_BINARY_DIR}/a.c)
add_library(libb STATIC ${CMAKE_BINARY_DIR}/b.c)
add_library(libc STATIC ${CMAKE_BINARY_DIR}/a.c)
target_link_libraries(liba PRIVATE libb)
target_link_libraries(libb PRIVATE liba)
CM
if cmake -S "$proj" -B "$proj/build" >/dev/null 2>&1; then
    expect 1 "a cycle of targets:" -- "$tree" "$proj/build"
    sed -i '/target_link_libraries(libb/d' "$proj/CMakeLists.txt"
    cmake -S "$proj" -B "$proj/build" >/dev/null 2>&1
    expect 0 "point one way" -- "$tree" "$proj/build"
else
    echo "FAILED: the planted project did not configure"
    failures=$((failures + 1))
fi

# Includes held against the links of a configured project: a library's file
# may include its own library, a direct link and what lies public below one.
lt=$work/linked
mkdir -p "$lt"/{draxel/low,draxel/priv,tolvek/side,korv3/base,korv3/mid,sdlfe/top,scripts}
for lib in draxel/low draxel/priv tolvek/side korv3/base korv3/mid sdlfe/top; do
    name=$(basename "$lib")
    echo "#pragma once" >"$lt/$lib/$name.h"
    echo "int $name() { return 1; }" >"$lt/$lib/$name.cpp"
done
echo "#pragma once" >"$lt/korv3/mid/only.h"
cat >"$lt/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(linked LANGUAGES CXX)
add_library(low STATIC draxel/low/low.cpp)
add_library(priv STATIC draxel/priv/priv.cpp)
add_library(side STATIC tolvek/side/side.cpp)
add_library(base STATIC korv3/base/base.cpp)
add_library(mid STATIC korv3/mid/mid.cpp)
add_library(top STATIC sdlfe/top/top.cpp)
target_link_libraries(mid PUBLIC low base PRIVATE priv)
target_link_libraries(top PRIVATE mid)
# The precompiled headers' holder at the root, which every library of a
# build with them takes its header from, and a program's own file: the
# program is no library below the ones it includes.
add_library(kv3_pch_code STATIC pch.cpp)
target_link_libraries(top PRIVATE kv3_pch_code)
add_executable(prog sdlfe/prog/main.cpp)
target_link_libraries(prog PRIVATE top)
CM
echo "int pch() { return 1; }" >"$lt/pch.cpp"
mkdir -p "$lt/sdlfe/prog"
printf '#include "sdlfe/top/top.h"\nint main() { return 0; }\n' >"$lt/sdlfe/prog/main.cpp"
# The top reaches the low one publicly through mid, and mid's unlisted header.
printf '#include "korv3/mid/mid.h"\n#include "korv3/mid/only.h"\n#include "draxel/low/low.h"\n' >>"$lt/sdlfe/top/top.cpp"
echo '#include "draxel/priv/priv.h"' >>"$lt/korv3/mid/mid.cpp"
if cmake -S "$lt" -B "$lt/build" >/dev/null 2>&1; then
    expect 0 "point one way" -- "$lt" "$lt/build"
    # The private link counts: mid's one (priv; its public ones are not
    # counted), top's one (mid; the headers' holder is no link of its own).
    for line in "1 mid" "1 top"; do
        expect 0 "$line" -- --link-counts "$lt" "$lt/build"
    done
    # A library it does not link at all.
    echo '#include "tolvek/side/side.h"' >>"$lt/korv3/mid/mid.cpp"
    expect 1 "korv3/mid/mid.cpp:3: #include \"tolvek/side/side.h\"  (mid does not link side)" -- "$lt" "$lt/build"
    sed -i '/side.h/d' "$lt/korv3/mid/mid.cpp"
    # One reached only through a private link below a direct one.
    echo '#include "draxel/priv/priv.h"' >>"$lt/sdlfe/top/top.cpp"
    expect 1 "sdlfe/top/top.cpp:5: #include \"draxel/priv/priv.h\"  (top reaches priv only through private links below it)" -- "$lt" "$lt/build"
    sed -i '/priv.h/d' "$lt/sdlfe/top/top.cpp"
    # An include running up: the included library links the includer's.
    echo '#include "korv3/mid/only.h"' >>"$lt/korv3/base/base.cpp"
    expect 1 "korv3/base/base.cpp:2: #include \"korv3/mid/only.h\"  (mid links base)" -- "$lt" "$lt/build"
    # A known offence passes and is named; a known line whose include is gone is named for removal.
    printf '# known\nkorv3/base/base.cpp -> korv3/mid/only.h\nsdlfe/top/top.cpp -> tolvek/side/side.h\n' >"$lt/scripts/layers_known.txt"
    expect 0 "1 known includes against the links" -- "$lt" "$lt/build"
    expect 0 "remove from scripts/layers_known.txt: sdlfe/top/top.cpp -> tolvek/side/side.h" -- "$lt" "$lt/build"
    echo '#include "tolvek/side/side.h"' >>"$lt/korv3/mid/mid.cpp"
    expect 1 "(mid does not link side)" -- "$lt" "$lt/build"
else
    echo "FAILED: the planted linked project did not configure"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "check_layers: all cases passed"
exit $((failures > 0))
