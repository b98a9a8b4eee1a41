#!/usr/bin/env bash
# Checks that the layers point one way:
#  - the engine modules, the kit, the upgrades and the platform layer
#    (draxel/, tolvek/, upgrades/, platform/) never include the game (korv3/);
#  - nothing but the SDL front end (sdlfe/) and the programs around it (tools/,
#    and the fuzz/ and bench/ harnesses that drive its code) includes sdlfe/;
#  - the engine's folders (korv3/engine/<role>/, their tests aside) include
#    only their own folder and the folders below them in engine_order;
#  - with a configured build folder, no library target depends on itself
#    through others (a cycle in cmake's target graph), and every include of a
#    library of platform/, tolvek/, draxel/, upgrades/, korv3/, sdlfe/ and
#    tools/ follows its links (check_layers_links.py): the included file's
#    library is the includer's own, a direct link of it or public below one,
#    and never a library that links the includer's (an include running up).
#
# Usage: check_layers.sh [--link-counts] [SOURCE_ROOT [BUILD_DIR]]
# Prints each offence on a line of its own and exits with 1 when there is one.
# With --link-counts and a build folder it lists after the check each
# library's count of private links, the highest first ("COUNT NAME").
set -uo pipefail
counts=0
if [ "${1:-}" = "--link-counts" ]; then
    counts=1
    shift
fi
scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
build=${2:-}
cd "$root" || exit 2

bad=0

# One line per offending include: "file:line: #include ...".
upward() {
    local pattern=$1
    shift
    local dirs=()
    for d in "$@"; do [ -d "$d" ] && dirs+=("$d"); done
    [ ${#dirs[@]} -eq 0 ] && return 0
    grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.def' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$pattern" "${dirs[@]}"
}

game=$(upward 'korv3/' draxel tolvek upgrades platform)
if [ -n "$game" ]; then
    printf 'layers: the engine, the kit, the upgrades or the platform layer includes the game:\n%s\n' "$game"
    bad=1
fi

others=()
for d in */; do
    d=${d%/}
    case "$d" in
        sdlfe | tools | fuzz | bench | build | .*) ;;
        *) others+=("$d") ;;
    esac
done
front=$(upward 'sdlfe/' "${others[@]}")
if [ -n "$front" ]; then
    printf 'layers: only the SDL front end and the tools include sdlfe/:\n%s\n' "$front"
    bad=1
fi

# The engine's roles, bottom first: a file of a folder includes only its own
# folder and the folders before it. Its tests are programs over the roles and
# may reach any of them.
engine_order=(base media world entries entities entity_entries netplay vehicles mission drive devices options movies sounds flow lab scene world_hooks mission_hooks game_wiring wiring facade)
engine_up=""
for ((i = 0; i < ${#engine_order[@]}; i++)); do
    here=korv3/engine/${engine_order[i]}
    [ -d "$here" ] || continue
    for ((j = i + 1; j < ${#engine_order[@]}; j++)); do
        found=$(upward "korv3/engine/${engine_order[j]}/" "$here" | grep -v '^[^:]*/tests/')
        [ -n "$found" ] && engine_up+="$found"$'\n'
    done
done
if [ -n "$engine_up" ]; then
    printf 'layers: an engine folder includes a folder above it (%s, bottom first):\n%s' "${engine_order[*]}" "$engine_up"
    bad=1
fi

if [ -n "$build" ]; then
    dotdir=$(mktemp -d)
    trap 'rm -rf "$dotdir"' EXIT
    # The code model (each target's folder and sources) comes with the graph's
    # configure run once the build folder holds a query for it.
    query=$build/.cmake/api/v1/query/client-kv3-layers
    mkdir -p "$query" && : >"$query/codemodel-v2"
    if ! cmake --graphviz="$dotdir/targets.dot" "$build" >/dev/null 2>&1; then
        echo "layers: cmake could not write the target graph of $build"
        exit 2
    fi
    # The main graph file holds every target and its direct links.
    if ! python3 - "$dotdir/targets.dot" <<'EOF'; then
import re
import sys

names = {}
edges = {}
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        m = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', line)
        if m:
            names[m.group(1)] = m.group(2)
            continue
        m = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"', line)
        if m:
            edges.setdefault(m.group(1), set()).add(m.group(2))

WHITE, GREY, BLACK = 0, 1, 2
colour = {n: WHITE for n in names}
cycles = []

def visit(start):
    stack = [(start, iter(sorted(edges.get(start, ()))))]
    path = [start]
    colour[start] = GREY
    while stack:
        node, it = stack[-1]
        nxt = next(it, None)
        if nxt is None:
            colour[node] = BLACK
            stack.pop()
            path.pop()
            continue
        if colour.get(nxt, WHITE) == GREY:
            cycle = path[path.index(nxt):] + [nxt]
            cycles.append(" -> ".join(names.get(n, n) for n in cycle))
        elif colour.get(nxt, WHITE) == WHITE:
            colour[nxt] = GREY
            path.append(nxt)
            stack.append((nxt, iter(sorted(edges.get(nxt, ())))))

for n in sorted(names):
    if colour[n] == WHITE:
        visit(n)

for c in cycles:
    print("layers: a cycle of targets: " + c)
sys.exit(1 if cycles else 0)
EOF
        bad=1
    fi
    if ! python3 "$scripts_dir/check_layers_links.py" "$root" "$dotdir/targets.dot" \
        "$build/.cmake/api/v1/reply"; then
        bad=1
    fi
    if [ "$counts" -eq 1 ]; then
        echo "layers: private links of each library:"
        python3 "$scripts_dir/check_layers_links.py" --link-counts "$dotdir/targets.dot"
    fi
fi

[ "$bad" -eq 0 ] && echo "layers: the includes and the targets point one way"
exit "$bad"
