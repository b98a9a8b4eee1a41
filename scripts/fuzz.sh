#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time over its seed
# corpus; fails on any crash, leak, timeout or out-of-memory.
#   scripts/fuzz.sh <fuzz build folder> <seed corpus folder> [seconds per target]
set -euo pipefail
build=${1:?fuzz build folder}
seeds=${2:?seed corpus folder}
seconds=${3:-20}

work=$build/fuzz-work
rm -rf "$work"; mkdir -p "$work"

pids=(); names=()
for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    name=$(basename "$bin")
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts" "$seeds/$name"
    # New inputs go into the work folder; the seeds stay as the tests wrote them.
    timeout $((seconds + 120)) "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$name/artifacts/" -print_final_stats=1 \
        "$work/$name/corpus" "$seeds/$name" >"$work/$name/log.txt" 2>&1 &
    pids+=($!); names+=("$name")
done
[ ${#pids[@]} -gt 0 ] || { echo "fuzz: no fuzz targets in $build/fuzz" >&2; exit 1; }

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}/log.txt" | grep -o '[0-9]*$' || echo '?')
        echo "fuzz: ${names[$i]}: passed ($runs runs in ${seconds}s)"
    else
        failed=1
        echo "fuzz: ${names[$i]}: FAILED; last lines of its log:" >&2
        tail -n 40 "$work/${names[$i]}/log.txt" >&2
        ls "$work/${names[$i]}/artifacts" >&2 || true
    fi
done
exit $failed
