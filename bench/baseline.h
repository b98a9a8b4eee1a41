#pragma once

// How a benchmark names the reference it is measured against, so that
// scripts/bench.sh can pair the two without knowing any benchmark by name.
//
// - A reference measured as a benchmark of its own is registered with
//   KV3_BASELINE(BM_Ours, BM_Plain): it runs as "BM_Ours/baseline:BM_Plain",
//   beside BM_Ours in the same program. Arguments follow as usual
//   (KV3_BASELINE(...)->Arg(8) runs "BM_Ours/baseline:BM_Plain/8" and pairs
//   with "BM_Ours/8"); a reference without arguments serves every argument of
//   its benchmark. One benchmark may have several references.
// - A reference measured inside the same iteration (an outside program run
//   after each of ours, say) is reported with report_baseline_seconds(): the
//   counter "baseline:<name>" holds its seconds per iteration.
//
// The ratio bench.sh prints is the benchmark's real time (its manual time
// where it sets one) over the reference's, per iteration.

#include <string>

#include <benchmark/benchmark.h>

#define KV3_BASELINE(ours, plain) BENCHMARK(plain)->Name(#ours "/baseline:" #plain)

namespace kv3bench {

// `total_seconds` is the reference's time summed over every iteration of the
// run; the counter divides it by the iterations.
inline void report_baseline_seconds(benchmark::State& state, const std::string& name, double total_seconds) {
    state.counters["baseline:" + name] = benchmark::Counter(total_seconds, benchmark::Counter::kAvgIterations);
}

// Ours beside a reference, both in seconds summed over every iteration: the
// reference as its baseline counter and its mean milliseconds under `ms_name`,
// the ratio of ours to it, and the label that says what the ratio compares.
inline void report_ratio(benchmark::State& state, const std::string& baseline, const std::string& ms_name,
                         double ours, double theirs, const std::string& label) {
    const double runs = static_cast<double>(state.iterations());
    report_baseline_seconds(state, baseline, theirs);
    state.counters[ms_name] = runs > 0 ? 1000.0 * theirs / runs : 0.0;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.SetLabel(label);
}

}  // namespace kv3bench
