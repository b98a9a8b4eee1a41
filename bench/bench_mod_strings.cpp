// A mod's strings.txt of 20,000 lines (ids in both notations, names, escapes,
// UTF-8, a comment and a refused line every hundredth) read over a table of
// 20,000 texts, against a plain split of the same file into lines. The read is
// one pass with one map update a line; the ratio is what keys, escapes and the
// code page cost beyond finding the lines.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/mods/mount/mod_strings.h"

namespace {

constexpr int kLines = 20000;

struct Input {
    std::string file;
    korv3::TextsById texts;
    korv3::IdsByName names;
};

const Input& input() {
    static const Input in = [] {
        Input out;
        char hex[16];
        for (int i = 0; i < kLines; ++i) {
            out.texts[i] = "Text number " + std::to_string(i) + " of the game";
            out.names["MSG_" + std::to_string(i)] = i;
            std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(i));
            if (i % 100 == 0)
                out.file += "# a comment\n";
            else if (i % 100 == 1)
                out.file += "no id here\n";
            else if (i % 3 == 0)
                out.file +=
                    std::string(hex) + "=Caf\xC3\xA9 number " + std::to_string(i) + "\\nsecond line\n";
            else if (i % 3 == 1)
                out.file += "MSG_" + std::to_string(i) + "=a \\\\ text of the mod\n";
            else
                out.file += "NEW_" + std::to_string(i) + "@" + hex + "=a new name \xE2\x82\xAC\n";
        }
        return out;
    }();
    return in;
}

void BM_ReadStringsFile(benchmark::State& state) {
    const Input& in = input();
    for (auto _ : state) {
        state.PauseTiming();
        korv3::TextsById texts = in.texts;
        state.ResumeTiming();
        korv3::PendingNames pending;
        std::vector<std::string> lines;
        benchmark::DoNotOptimize(
            korv3::read_strings_file(in.file, "M/strings.txt", texts, in.names, pending, lines));
        benchmark::DoNotOptimize(texts.size());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadStringsFile)->Unit(benchmark::kMillisecond);

// The reference: the same file split into its lines, each copied once.
void BM_SplitLines(benchmark::State& state) {
    const Input& in = input();
    for (auto _ : state) {
        std::vector<std::string> lines;
        std::string_view rest = in.file;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
KV3_BASELINE(BM_ReadStringsFile, BM_SplitLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
