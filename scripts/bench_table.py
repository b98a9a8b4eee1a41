"""The table scripts/bench.sh prints: every benchmark of every round's Google
Benchmark JSON output beside its baseline and its goal from bench/goals.txt.

Usage: python3 scripts/bench_table.py GOALS OUTDIR ROUNDS [PROGRAMS]

PROGRAMS is the build's list of benchmark programs (bench/benchmarks.txt): a
goal of a program that this build does not make (one built only where the
test doors are) is shown as not built here and fails nothing.

A baseline is found by its name alone (bench/baseline.h): a run named
"BM_Ours/baseline:BM_Plain[/args]" is the reference of "BM_Ours[/args]", and
a counter "baseline:<name>" is a reference measured inside the same iteration,
in seconds per iteration. A benchmark is timed in wall time when it asks for
it (UseRealTime, UseManualTime), else in processor time. Each figure is the
median over the rounds; the ratio is the median of the rounds' own ratios.
"""

import fnmatch
import json
import os
import re
import statistics
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Parts of a run's name that say how it was run, not what it measures.
MODIFIER = re.compile(r"^(real_time|manual_time|process_time|(iterations|repeats|threads|min_time|min_warmup_time):.*)$")


def clean(name):
    return "/".join(p for p in name.split("/") if not MODIFIER.match(p))


def read_goals(path):
    goals, noise = [], None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split(None, 2)
        if words[0] == "noise":
            noise = float(words[1].rstrip("%")) / 100
            continue
        if len(words) < 3:
            sys.exit(f"{path}:{number}: a goal needs a name, a figure and its reason")
        figure = words[1]
        match = re.fullmatch(r"([0-9.]+)(ns|us|ms|s)", figure)
        if match:
            goal = ("time", float(match.group(1)) * UNITS[match.group(2)])
        else:
            goal = ("ratio", float(figure.rstrip("x")))
        goals.append({"pattern": words[0], "goal": goal, "text": figure, "reason": words[2], "used": False})
    if noise is None:
        sys.exit(f"{path}: no 'noise' line")
    return goals, noise


def read_round(path):
    """{run name: (seconds per iteration, {counter: value}, error)} of one file."""
    runs = {}
    try:
        data = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError):
        return runs
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = clean(b["name"])
        error = b.get("error_message") if b.get("error_occurred") else None
        # A benchmark that asks for wall time (it waits on files, programs or
        # the GPU, or times itself) is compared in wall time; any other in the
        # processor time it took, which a busy machine disturbs less.
        wall = {"real_time", "manual_time"} & set(b["name"].split("/"))
        seconds = b.get("real_time" if wall else "cpu_time", 0.0) * UNITS.get(b.get("time_unit", "ns"), 1e-9)
        counters = {k[len("baseline:"):]: v for k, v in b.items() if k.startswith("baseline:")}
        runs[name] = (seconds, counters, error)
    return runs


def pair(program, names):
    """[(row key, ours name, baseline name or None, counter or None)] of one program."""
    rows, ours_names = [], [n for n in names if "/baseline:" not in n]
    has_baseline = set()
    for n in names:
        if "/baseline:" not in n:
            continue
        head, tail = n.split("/baseline:", 1)
        plain, _, args = tail.partition("/")
        if args and f"{head}/{args}" in ours_names:
            targets = [(f"{head}/{args}", plain)]
        elif head in ours_names:
            targets = [(head, tail)]
        else:  # a baseline without arguments serves every argument of its benchmark
            targets = [(o, plain) for o in ours_names if o.startswith(head + "/")]
        for ours, tag in targets:
            rows.append((f"{program}/{ours}:{tag}", ours, n, None))
            has_baseline.add(ours)
    return rows, ours_names, has_baseline


def human(seconds):
    if seconds is None:
        return "-"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main():
    goals_path, outdir, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    built = None
    if len(sys.argv) > 4:
        built = [line.split()[0] for line in open(sys.argv[4], encoding="utf-8") if line.strip()]
    goals, noise = read_goals(goals_path)
    programs = sorted({f.rsplit(".", 2)[0] for f in os.listdir(outdir) if f.endswith(".json")} |
                      {f.rsplit(".", 2)[0] for f in os.listdir(outdir) if f.endswith(".log")})
    table = []
    for program in programs:
        per_round = [read_round(os.path.join(outdir, f"{program}.{r}.json")) for r in range(1, rounds + 1)]
        names = []
        for runs in per_round:
            names += [n for n in runs if n not in names]
        if not names:
            table.append({"key": f"{program}", "ours": [], "base": [], "ratios": [],
                          "error": "did not run (see its output above)"})
            continue
        rows, ours_names, has_baseline = pair(program, names)
        for ours in ours_names:
            counters = set()
            for runs in per_round:
                if ours in runs:
                    counters |= set(runs[ours][1])
            rows += [(f"{program}/{ours}:{c}", ours, None, c) for c in sorted(counters)]
            if ours not in has_baseline and not counters:
                rows.append((f"{program}/{ours}", ours, None, None))
        for key, ours, base, counter in rows:
            row = {"key": key, "ours": [], "base": [], "ratios": [], "error": None}
            for runs in per_round:
                if ours not in runs or (base is not None and base not in runs):
                    continue
                mine, counters, error = runs[ours]
                error = error or (runs[base][2] if base else None)
                if error:
                    row["error"] = error
                    continue
                theirs = runs[base][0] if base else counters.get(counter) if counter else None
                row["ours"].append(mine)
                if theirs:
                    row["base"].append(theirs)
                    row["ratios"].append(mine / theirs)
            if not row["ours"] and not row["error"]:
                row["error"] = "no figure"
            table.append(row)

    missed = unmeasured = 0
    lines = []
    for row in table:
        key = row["key"]
        short = key.split(":", 1)[0]
        goal = next((g for g in goals if fnmatch.fnmatchcase(key, g["pattern"]) or
                     fnmatch.fnmatchcase(short, g["pattern"])), None)
        ours = statistics.median(row["ours"]) if row["ours"] else None
        base = statistics.median(row["base"]) if row["base"] else None
        ratio = statistics.median(row["ratios"]) if row["ratios"] else None
        holds = "-"
        if goal:
            goal["used"] = True
            kind, limit = goal["goal"]
            figure = ratio if kind == "ratio" else ours
            if figure is None:
                holds = "not measured"
                unmeasured += 1
            elif figure <= limit:
                holds = "yes"
            elif figure <= limit * (1 + noise):
                holds = "in noise"
            else:
                holds = "NO"
                missed += 1
        if row["error"] and not row["ours"]:
            holds = f"{holds}: {row['error']}" if goal else f"error: {row['error']}"
        lines.append((key, human(ours), human(base), f"{ratio:.3g}" if ratio is not None else "-",
                      goal["text"] if goal else "-", holds))
    for g in goals:
        if not g["used"]:
            program = g["pattern"].split("/", 1)[0]
            if built is not None and not any(fnmatch.fnmatchcase(b, program) for b in built):
                lines.append((g["pattern"], "-", "-", "-", g["text"], "not built in this build"))
                continue
            lines.append((g["pattern"], "-", "-", "-", g["text"], "not run: no such benchmark"))
            unmeasured += 1

    head = ("benchmark", "ours", "baseline", "ratio", "goal", "holds")
    width = [max(len(r[i]) for r in lines + [head]) for i in range(len(head))]
    for r in [head] + lines:
        print("  ".join(c.ljust(width[i]) if i in (0, 5) else c.rjust(width[i]) for i, c in enumerate(r)).rstrip())
    print(f"\n{rounds} rounds; medians; noise margin {noise:.0%}. "
          f"{missed} goals missed, {unmeasured} not measured.")
    return 1 if missed else 2 if unmeasured else 0


if __name__ == "__main__":
    sys.exit(main())
