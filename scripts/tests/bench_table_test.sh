#!/usr/bin/env bash
# The benchmark table on planted Google Benchmark outputs: each benchmark is
# paired with its baseline by name alone (arguments matched, a baseline without
# arguments serving every argument, a baseline counter timed inside the
# iteration), compared in wall time only where a benchmark asks for it,
# figures are medians of the rounds, and the exit code says whether
# a goal was missed beyond the noise margin (1) or could not be measured (2).
set -uo pipefail
table="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/bench_table.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# round ROUND PROGRAM "NAME SECONDS [COUNTER=VALUE]"...
round() {
    local r=$1 program=$2
    shift 2
    python3 - "$work/out/$program.$r.json" "$@" <<'PY'
import json, sys
rows = []
for spec in sys.argv[2:]:
    words = spec.split()
    row = {"name": words[0], "run_name": words[0], "run_type": "iteration", "iterations": 10,
           "real_time": float(words[1]) * 1e3, "cpu_time": float(words[1]) * 1e3, "time_unit": "ms"}
    for w in words[2:]:
        key, value = w.split("=")
        if key == "cpu":
            row["cpu_time"] = float(value) * 1e3
        elif key == "error":
            row["error_occurred"], row["error_message"] = True, value
        else:
            row[key] = float(value)
    rows.append(row)
json.dump({"context": {}, "benchmarks": rows}, open(sys.argv[1], "w"))
PY
}

# expect CODE GOALS-FILE TEXT...: the table's exit code, and lines it must hold.
expect() {
    local code=$1 goals=$2
    shift 2
    local out rc
    out=$(python3 "$table" "$goals" "$work/out" 3 2>&1)
    rc=$?
    if [ "$rc" -ne "$code" ]; then
        echo "FAILED: exit $rc, wanted $code:"; echo "$out"; failures=$((failures + 1)); return
    fi
    for text in "$@"; do
        if ! grep -qE -- "$text" <<<"$out"; then
            echo "FAILED: no line matching \"$text\" in:"; echo "$out"; failures=$((failures + 1))
        fi
    done
}

mkdir -p "$work/out"
for r in 1 2 3; do
    # Round 2 is an outlier; the medians leave it out.
    slow=1; [ "$r" = 2 ] && slow=5
    round $r bench_a "BM_Read 0.3" "BM_Read/baseline:BM_Fread $(awk "BEGIN { print 0.1 * $slow }")" \
        "BM_Size/8 0.8" "BM_Size/32 3.2" "BM_Size/baseline:BM_Plain/8 0.4" "BM_Size/baseline:BM_Plain/32 1.6" \
        "BM_Many/1 0.2" "BM_Many/2 0.4" "BM_Many/baseline:BM_Once 0.1" \
        "BM_Digest/manual_time 1.2 baseline:tool=1.0" "BM_Alone 0.0005" \
        "BM_Cpu 0.5 cpu=0.2" "BM_Cpu/baseline:BM_P 0.1 cpu=0.1" \
        "BM_Wall/real_time 0.5 cpu=0.1" "BM_Wall/baseline:BM_Q/real_time 0.25 cpu=0.2"
    round $r bench_b "BM_Broken 1 error=no_fixture"
done
touch "$work/out/bench_c.1.log"  # a program that wrote no output at all

cat >"$work/holds.txt" <<'G'
noise 10%
bench_a/BM_Read:BM_Fread 3.5 a plain read
bench_a/BM_Size/* 2 linear
bench_a/BM_Many/* 4 every argument
bench_a/BM_Digest:tool 1.1 the tool
bench_a/BM_Alone 1ms a time goal
G
expect 0 "$work/holds.txt" \
    '^bench_a/BM_Read:BM_Fread +300 ms +100 ms +3 +3.5 +yes$' \
    '^bench_a/BM_Size/8:BM_Plain +800 ms +400 ms +2 +2 +yes$' \
    '^bench_a/BM_Size/32:BM_Plain +3.2 s +1.6 s +2 ' \
    '^bench_a/BM_Many/1:BM_Once +200 ms +100 ms +2 ' \
    '^bench_a/BM_Many/2:BM_Once +400 ms +100 ms +4 +4 +yes$' \
    '^bench_a/BM_Digest:tool +1.2 s +1 s +1.2 +1.1 +in noise$' \
    '^bench_a/BM_Alone +500 us +- +- +1ms +yes$' \
    '^bench_a/BM_Cpu:BM_P +200 ms +100 ms +2 ' \
    '^bench_a/BM_Wall:BM_Q +500 ms +250 ms +2 ' \
    '^bench_b/BM_Broken +- +- +- +- +error: no_fixture$' \
    '^bench_c +- +- +- +- +error: did not run'

cat >"$work/missed.txt" <<'G'
noise 10%
bench_a/BM_Read 2.5 missed by more than the margin
G
expect 1 "$work/missed.txt" '^bench_a/BM_Read:BM_Fread .* +2.5 +NO$' '1 goals missed'

cat >"$work/unmeasured.txt" <<'G'
noise 10%
bench_b/BM_Broken 2 it failed
bench_a/BM_Gone 2 no such benchmark
G
expect 2 "$work/unmeasured.txt" '^bench_b/BM_Broken .*not measured: no_fixture$' \
    '^bench_a/BM_Gone .*not run: no such benchmark$'

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
