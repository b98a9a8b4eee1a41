// The comparison of a mod's message library with the player's: two tables of
// 20,000 texts with names, every tenth text changed and every fiftieth name
// new, against a plain copy of one of the text maps. The comparison is one
// ordered pass with one lookup a text; the ratio is what it costs beyond
// walking and copying the texts once.

#include <cstdint>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qloc/text_table.h"
#include "korv3/mods/add/mod_dll_strings.h"

namespace {

constexpr int kTexts = 20000;

struct Tables {
    qloc::TextTable mod;
    qloc::TextTable game;
};

const Tables& tables() {
    static const Tables t = [] {
        Tables out;
        for (int i = 0; i < kTexts; ++i) {
            const std::string text =
                "Text number " + std::to_string(i) + " of the game, with a line\r\nbreak";
            out.game.texts[i] = text;
            out.mod.texts[i] = i % 10 == 0 ? text + " changed \\ by the mod" : text;
            const std::string name = "MSG_" + std::to_string(i);
            out.game.ids[name] = i;
            out.mod.ids[i % 50 == 0 ? name + "_NEW" : name] = i;
        }
        return out;
    }();
    return t;
}

void BM_MessageDllDifferences(benchmark::State& state) {
    const Tables& t = tables();
    for (auto _ : state) {
        korv3::DllDifferences d = korv3::message_dll_differences(t.mod, t.game);
        benchmark::DoNotOptimize(d.lines.data());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_MessageDllDifferences)->Unit(benchmark::kMillisecond);

// The reference: a plain copy of the mod's text map.
void BM_CopyOneTextMap(benchmark::State& state) {
    const Tables& t = tables();
    for (auto _ : state) {
        std::map<std::int32_t, std::string> copy = t.mod.texts;
        benchmark::DoNotOptimize(&copy);
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
KV3_BASELINE(BM_MessageDllDifferences, BM_CopyOneTextMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
