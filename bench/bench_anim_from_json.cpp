// A world's animations given as the data tool's JSON: `qeff::anim_from_json`
// turning 500 definition documents (each with one event of every kind, some
// 3 MB in all) into the animation file, beside `qutl_json::parse` reading the
// same texts into its own values. The ratio of the two is what the
// conversion (every member checked and written) costs against the general
// reader.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qeffect/qeff_anim_json.h"
#include "draxel/qeffect/tests/anim_json_fixture.h"
#include "draxel/qutl_json/qutl_json.h"

namespace {

constexpr int kDefinitions = 500;

const std::map<std::string, std::string, std::less<>>& world() {
    static const auto docs = [] {
        const auto one = anim_json_test::all_kinds_world();
        std::map<std::string, std::string, std::less<>> d;
        std::vector<std::string> names;
        for (int i = 0; i < kDefinitions; ++i) {
            names.push_back("def" + std::to_string(i));
            d[names.back() + ".json"] = one.at("all.json");
        }
        d["spin.json"] = one.at("spin.json");
        d["metadata.json"] = anim_json_test::metadata(names, {"spin"});
        return d;
    }();
    return docs;
}

std::int64_t total_bytes() {
    std::int64_t n = 0;
    for (const auto& [name, text] : world()) n += static_cast<std::int64_t>(text.size());
    return n;
}

void BM_AnimFromJson(benchmark::State& state) {
    const auto& d = world();
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        std::string error;
        const bool ok = qeff::anim_from_json(
            [&](std::string_view name) {
                const auto it = d.find(name);
                return it == d.end() ? std::string() : it->second;
            },
            out, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes());
}
BENCHMARK(BM_AnimFromJson)->Unit(benchmark::kMillisecond);

void BM_QutlJsonParseOfTheSameDocuments(benchmark::State& state) {
    const auto& d = world();
    for (auto _ : state) {
        for (const auto& [name, text] : d) {
            qutl_json::Value value;
            benchmark::DoNotOptimize(qutl_json::parse(text, value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes());
}
KV3_BASELINE(BM_AnimFromJson, BM_QutlJsonParseOfTheSameDocuments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
