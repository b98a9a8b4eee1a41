// A mod's reader entry written as JSON: `qrdr::reader_from_json` turning a
// 4 MB entry into reader nodes, beside `qutl_json::parse` reading the same text
// into its own values. The ratio of the two is what the entry reader's single
// pass with its node building costs against the general reader.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qreader/node.h"
#include "draxel/qutl_json/qutl_json.h"
#include "upgrades/json/reader_json.h"

namespace {

// A reader entry as the data tool writes one: keys, whole numbers, decimals,
// texts and nested lists, with a fixed sequence of values.
std::string make_entry(std::size_t target_size) {
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::string out = "[\n";
    for (int i = 0; out.size() < target_size; ++i) {
        if (i > 0) out += ",\n";
        out += "  \"key_" + std::to_string(i) + "\", [" + std::to_string(static_cast<int>(next() % 20000) - 10000) +
               ", " + std::to_string(next() % 1000) + ".25, \"Atlas \\u00e9t\\u00e9\", [1, 2, [3, null]], -7e-3]";
    }
    out += "\n]\n";
    return out;
}

const std::string& entry() {
    static const std::string text = make_entry(4 << 20);
    return text;
}

void BM_ReaderFromJson(benchmark::State& state) {
    const std::string& text = entry();
    for (auto _ : state) {
        qrdr::Node* node = qrdr::reader_from_json(text, nullptr);
        benchmark::DoNotOptimize(node);
        qrdr::free_node(node);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReaderFromJson)->Unit(benchmark::kMillisecond);

void BM_QutlJsonParseOfTheSameEntry(benchmark::State& state) {
    const std::string& text = entry();
    for (auto _ : state) {
        qutl_json::Value value;
        benchmark::DoNotOptimize(qutl_json::parse(text, value));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
KV3_BASELINE(BM_ReaderFromJson, BM_QutlJsonParseOfTheSameEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
