// The valve map's rendering: a map of 2,000 valves, each with two set lines,
// a read line and a change line, rendered to its document
// (korv3::write_valve_map), beside one plain write of the same number of
// lines of the same lengths into one text. Read as a ratio.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/valvemap/valve_map.h"

namespace {

constexpr int kValves = 2000;

const korv3::valve_map::Builder& big_map() {
    static const korv3::valve_map::Builder b = [] {
        korv3::valve_map::Builder m;
        m.mission = "c3m7";
        for (int i = 0; i < kValves; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "valve_%04d", i);
            korv3::valve_map::ValveEntry& e = m.entry(name);
            e.has_value = (i % 3) == 0;
            e.start = i % 5;
            e.in_registry = (i % 7) != 0;
            e.first_frame = i % 4;
            e.set_by.push_back("aiv.qrd `raider` vlist #" + std::to_string(i) +
                               ": to 1 when health <= 0.25 (items 5, 6)");
            e.set_by.push_back(
                "targets.qrd `bunker`: to 1 when its health falls below 0 (destroyed) (health_below)");
            e.read_by.push_back("`net_01 node_" + std::to_string(i) +
                                "`: its links let a pilot by only while the valve holds 1");
            e.does.push_back("to 1: plays sound `alarm` (once)");
        }
        return m;
    }();
    return b;
}

// The document's lines, cut once: the reference writes the same lines.
const std::vector<std::string>& document_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        const std::string text = korv3::write_valve_map(big_map());
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }();
    return lines;
}

void BM_ValveMap2000Valves(benchmark::State& state) {
    const korv3::valve_map::Builder& b = big_map();
    for (auto _ : state) {
        std::string text = korv3::write_valve_map(b);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["lines"] = static_cast<double>(document_lines().size());
}
BENCHMARK(BM_ValveMap2000Valves);

void BM_PlainWriteOfTheSameLines(benchmark::State& state) {
    const std::vector<std::string>& lines = document_lines();
    for (auto _ : state) {
        std::string text;
        for (const std::string& line : lines) {
            text += line;
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
}
KV3_BASELINE(BM_ValveMap2000Valves, BM_PlainWriteOfTheSameLines);

}  // namespace

BENCHMARK_MAIN();
