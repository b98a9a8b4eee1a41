#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time over its seed
# corpus; fails on any crash, leak, timeout or out-of-memory. A target may add
# libFuzzer flags of its own in fuzz/<target>.options (one a line; # comments).
#   scripts/fuzz.sh <fuzz build folder> <seed corpus folder> [seconds per target]
# Without a time per target, the whole run gets a budget ($KV3_FUZZ_BUDGET
# seconds, 300 by default) shared by the targets as the cores allow, each
# target between 5 and 20 seconds: a machine with few cores still finishes in
# bounded time, a large one gives every target its full 20 seconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?fuzz build folder}
seeds=${2:?seed corpus folder}
seconds=${3:-}
# As many targets at a time as the machine has cores, so each gets its time.
jobs=${KV3_JOBS:-$(nproc)}
if [ -z "$seconds" ]; then
    count=0
    for bin in "$build"/fuzz/fuzz_*; do [ -x "$bin" ] && count=$((count + 1)); done
    budget=${KV3_FUZZ_BUDGET:-300}
    seconds=$(( count > 0 ? budget * jobs / count : 20 ))
    [ "$seconds" -gt 20 ] && seconds=20
    [ "$seconds" -lt 5 ] && seconds=5
fi
echo "fuzz: $seconds seconds a target, $jobs at a time"

# The targets' own files (each makes a temporary folder) in memory where the
# system has a folder there: a write and a rename each input would otherwise
# wait on the disk, and a busy disk holds a target to a few hundred inputs a second.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/kv3-fuzz.XXXXXX)
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
fi

work=$build/fuzz-work
rm -rf "$work"; mkdir -p "$work"

names=()
for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    name=$(basename "$bin")
    names+=("$name")
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts" "$seeds/$name"
    extra=()
    if [ -f "$root/fuzz/$name.options" ]; then
        mapfile -t extra < <(grep -Ev '^[[:space:]]*(#|$)' "$root/fuzz/$name.options")
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    # New inputs go into the work folder; the seeds stay as the tests wrote them.
    (
        rc=0
        timeout $((seconds + 120)) "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$work/$name/artifacts/" -print_final_stats=1 "${extra[@]}" \
            "$work/$name/corpus" "$seeds/$name" >"$work/$name/log.txt" 2>&1 || rc=$?
        echo "$rc" >"$work/$name/rc"
    ) &
done
wait
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no fuzz targets in $build/fuzz" >&2; exit 1; }

# A target that runs fewer inputs a second than this on its seeds is named at
# the end: in its bounded time it reaches too little. The rate hangs on the
# machine's load, so a slow target is told, not failed.
min_rate=1000
failed=0
slow=()
for name in "${names[@]}"; do
    rc=$(cat "$work/$name/rc" 2>/dev/null || echo missing)
    if [ "$rc" = 0 ]; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log.txt" | grep -o '[0-9]*$' || echo '?')
        rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/$name/log.txt" | grep -o '[0-9]*$' || echo '?')
        echo "fuzz: $name: passed ($runs runs in ${seconds}s, $rate inputs a second)"
        if ! [[ $rate =~ ^[0-9]+$ ]] || [ "$rate" -lt "$min_rate" ]; then slow+=("$name ($rate)"); fi
    else
        failed=1
        echo "fuzz: $name: FAILED (exit $rc); last lines of its log:" >&2
        tail -n 40 "$work/$name/log.txt" >&2
        ls "$work/$name/artifacts" >&2 || true
    fi
done
if [ ${#slow[@]} -gt 0 ]; then
    echo "fuzz: under $min_rate inputs a second (load $(cut -d' ' -f1-3 /proc/loadavg)): ${slow[*]}" >&2
else
    echo "fuzz: every target ran at least $min_rate inputs a second"
fi
exit $failed
