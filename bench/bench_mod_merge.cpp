// The merge of the mods' changed entries: 500 changed entries in one entries
// file laid over a 20 MB reader.qbd of 2,000 entries and the merged archive
// written, beside one plain copy of the same reader.qbd (read whole and
// written whole). The ratio of the two is what laying the entries costs over
// the copy the merge cannot avoid.
//
// The archives are made once in the bench folder (see README.md).

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/mods/mount/mod_merge.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 2000;
constexpr int kChanged = 500;
constexpr std::size_t kEntryBytes = 10000;  // 2,000 entries of 10 kB: 20 MB

const fs::path& root() {
    static const fs::path folder = [] {
        const fs::path r = kv3test::bench_dir() / "mod-merge";
        const fs::path game = r / "game" / "qbd" / "reader.qbd";
        if (!fs::exists(game)) {
            std::vector<kv3test::QbdRow> rows;
            for (int i = 0; i < kEntries; ++i)
                rows.push_back(
                    {"entry" + std::to_string(i) + ".qrd", std::string(kEntryBytes, static_cast<char>(i))});
            kv3test::write_file(game, kv3test::build_qbd(rows));
            std::vector<kv3test::QbdRow> changed;
            for (int i = 0; i < kChanged; ++i)
                changed.push_back(
                    {"ENTRY" + std::to_string(i * 4) + ".qrd", std::string(kEntryBytes / 2, 'c')});
            kv3test::write_file(r / "w" / "mods" / "m" / "qbd" / "reader.qbd.entries", kv3test::build_qbd(changed));
        }
        return r;
    }();
    return folder;
}

void BM_MergeChangedEntries(benchmark::State& state) {
    const std::string w = (root() / "w").string();
    const std::vector<std::string> mods = {(root() / "w" / "mods" / "m").string()};
    const std::vector<std::string> games = {(root() / "game").string()};
    for (auto _ : state) {
        // Every round builds again: the complete mark of the last round goes.
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(root() / "w" / "mod-merged", ec);
        state.ResumeTiming();
        const std::string merged = korv3::mod_merge_build(w, mods, games, nullptr);
        benchmark::DoNotOptimize(merged.data());
    }
}
BENCHMARK(BM_MergeChangedEntries)->Unit(benchmark::kMillisecond);

// The reference: the game's reader.qbd read whole and written whole once.
void BM_PlainCopy(benchmark::State& state) {
    const fs::path from = root() / "game" / "qbd" / "reader.qbd";
    const fs::path to = root() / "copy" / "reader.qbd";
    fs::create_directories(to.parent_path());
    for (auto _ : state) {
        // In one piece each way, as a plain copy does.
        std::ifstream in(from, std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(to, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
KV3_BASELINE(BM_MergeChangedEntries, BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
