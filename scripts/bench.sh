#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program (each kv3_bench
# target) in rounds, the programs taking turns, then prints one table of every
# benchmark beside its baseline and its goal from bench/goals.txt (see
# bench/README.md). Exits 1 when a goal is missed by more than the noise margin
# the goals file states, 2 when a benchmark with a goal could not be measured.
#
#   bash scripts/bench.sh [--quick]
#
# A full run is five rounds of at least 0.1 s of each benchmark's own time
# (a benchmark that sets its own iterations or time keeps them): the median of
# five such rounds holds a figure about as well as one long run does, and the
# whole run ends within some fifteen minutes. --quick runs three rounds of 0.05 s instead.
# Timings are only worth comparing on the same machine; CI does not run this.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$KV3_ROOT"

rounds=5
min_time=(--benchmark_min_time=0.1)
for arg in "$@"; do
    case "$arg" in
        --quick) rounds=3; min_time=(--benchmark_min_time=0.05) ;;
        *) echo "usage: bash scripts/bench.sh [--quick]" >&2; exit 64 ;;
    esac
done

cmake --preset release >/dev/null
cmake --build --preset release -j "$KV3_JOBS" --target kv3_benchmarks

list=build/release/bench/benchmarks.txt
# The fixtures the benchmarks make on their first run are kept between runs.
export KV3_BENCH_DIR=${KV3_BENCH_DIR:-$KV3_ROOT/build/release/bench-data}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

mapfile -t programs <"$list"
for ((round = 1; round <= rounds; round++)); do
    # Every other round runs the programs in the opposite order, so no program
    # always follows the same neighbour.
    order=("${programs[@]}")
    if ((round % 2 == 0)); then
        order=()
        for ((i = ${#programs[@]} - 1; i >= 0; i--)); do order+=("${programs[i]}"); done
    fi
    for line in "${order[@]}"; do
        read -r name program needs <<<"$line"
        echo "round $round of $rounds: $name" >&2
        runner=()
        if [ "${needs:-}" = display ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
            runner=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
        fi
        if ! "${runner[@]}" "$program" "${min_time[@]}" --benchmark_out_format=json \
            --benchmark_out="$out/$name.$round.json" >"$out/$name.$round.log" 2>&1; then
            echo "  $name ended with a failure; its output:" >&2
            tail -n 5 "$out/$name.$round.log" | sed 's/^/    /' >&2
        fi
    done
done

python3 scripts/bench_table.py bench/goals.txt "$out" $rounds "$list"
