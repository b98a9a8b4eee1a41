#!/usr/bin/env bash
# Writes sdlfe/kv3/code_order.txt: the functions of kv3 that its common runs
# execute, in the order they are first met, for the linker to lay side by side
# at the head of the program's code (sdlfe/kv3/CMakeLists.txt).
#
# The kernel maps a program's code in blocks of 64 KiB around each page first
# run, so a start whose few thousand functions lie spread through 14 MB of
# code holds nearly all of it; laid together they hold some 2 MB. Run this
# when the start's code has changed much: a name the build no longer has is
# passed over, and a function the list lacks is laid where the linker puts it.
#
#   bash scripts/code_order.sh [BUILD]      (BUILD: build/release by default)
#
# Needs valgrind (its call counter lists every function run) and a display
# for the shown start (a virtual one from xvfb-run will do).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build/release}
out=sdlfe/kv3/code_order.txt
for program in kv3 kv3testgame; do
    if [[ ! -x "$build/$program" ]]; then
        echo "code_order: $build/$program is not built" >&2
        exit 1
    fi
done
command -v valgrind >/dev/null || { echo "code_order: valgrind is not installed" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "code_order: no display (run it under xvfb-run -a)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/kv3testgame" --only game "$work/stt" >/dev/null
mkdir -p "$work/home"
export HOME="$work/home" SDL_AUDIO_DRIVER=dummy KV3_CATALOG_URL="file:///nonexistent/games.json"
common=(--install "$work/stt/game" --nosound --fixed-clock --frame-ms 33)
# The runs whose code is laid first come first: the shown start to the main
# menu, then the launcher's first screen, then the launcher's window as a
# first start meets it (no install known: the find screen, its first frame
# shown and out), then a mission run unattended. A run marked "alone" is
# given no install and a home of its own.
runs=(
    "start|--no-launcher --windowed --window 640x480 --frames 24"
    "launcher|--launcher-shot $work/launcher.bmp"
    "find|alone"
    "mission|--mission c1m1 --hidden --frames 300"
)
files=()
for run in "${runs[@]}"; do
    name=${run%%|*}
    read -r -a args <<<"${run#*|}"
    run_env=()
    if [[ "${args[*]}" == alone ]]; then
        mkdir -p "$work/home-$name"
        run_env=(HOME="$work/home-$name" XDG_DATA_HOME="$work/home-$name/data"
                 XDG_CONFIG_HOME="$work/home-$name/config" KV3_LAUNCHER_FRAMES=1)
        args=()
    else
        args=("${common[@]}" "${args[@]}")
    fi
    echo "code_order: $name"
    env "${run_env[@]}" valgrind --tool=callgrind --demangle=no --compress-strings=no --dump-instr=no \
        --callgrind-out-file="$work/$name.out" "$build/kv3" --write-dir "$work/w-$name" \
        "${args[@]}" >"$work/$name.log" 2>&1 || { tail -20 "$work/$name.log" >&2; exit 1; }
    files+=("$work/$name.out")
done
python3 - "$out" "${files[@]}" <<'EOF'
import sys
# Each run's functions that the runs before it did not reach, sorted by
# name: the list then changes only where the code did.
seen = set()
order = []
for path in sys.argv[2:]:
    program = None
    found = set()
    for line in open(path, errors="replace"):
        if line.startswith("ob="):
            program = line[3:].strip()
        elif line.startswith("fn=") and program is not None and program.endswith("/kv3"):
            name = line[3:].strip()
            # Addresses stand for code with no symbol of its own.
            if name and not name.startswith("0x") and name not in seen:
                found.add(name)
    order += sorted(found)
    seen |= found
with open(sys.argv[1], "w") as f:
    f.write("\n".join(order) + "\n")
print(f"code_order: {len(order)} functions in {sys.argv[1]}")
EOF
