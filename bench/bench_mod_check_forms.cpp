// The mod check of a mod of 2,000 files, most of them game data in JSON forms
// (loose reader entries, a reader zip of 500 entries, loose motions), against
// a plain read of the same files. The ratio is the cost of reading the forms
// with the game's JSON readers beyond the file reads.
//
// The mod is made once in the bench folder (see README.md).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/plain_read.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/testing.h"
#include "upgrades/json/tests/stored_zip.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kZipEntries = 500;

std::string reader_json(int i) {
    std::string text = "[";
    for (int n = 0; n < 200; ++n) text += std::to_string(i + n) + ", ";
    return text + "\"entry " + std::to_string(i) + "\", [1.5, -2, \"x\"]]";
}

const fs::path& mod_folder() {
    static const fs::path folder = [] {
        const fs::path root = kv3test::bench_dir() / "mod-check-forms" / "mod";
        const fs::path zip = root / "qbd" / "readerfix.zip";
        if (fs::exists(zip)) return root;
        kv3test::write_file(root / "mod.txt", "name=Bench\nversion=1\n");
        std::vector<std::pair<std::string, std::string>> entries;
        for (int e = 0; e < kZipEntries; ++e) entries.emplace_back("e" + std::to_string(e) + ".qrd.json", reader_json(e));
        const int loose = kFiles - 2;
        for (int i = 0; i < loose; ++i) {
            if (i % 4 == 3)
                kv3test::write_file(root / "qbd" / "motion" / ("m" + std::to_string(i) + ".json"), "{\"frames\": []}");
            else
                kv3test::write_file(root / "qbd" / ("folder" + std::to_string(i % 40)) / ("r" + std::to_string(i) + ".qrd.json"),
                                    reader_json(i));
        }
        kv3test::write_file(zip, zip_test::stored_zip(entries));
        return root;
    }();
    return folder;
}

void BM_CheckModForms(benchmark::State& state) {
    const std::string folder = mod_folder().string();
    for (auto _ : state) {
        std::int32_t errors = 0;
        std::vector<std::string> lines = korv3::mod_check(folder, "", &errors, nullptr);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CheckModForms)->Unit(benchmark::kMillisecond);

// The reference: the same files opened and read whole, nothing more.
void BM_ReadModFormFiles(benchmark::State& state) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(mod_folder()))
        if (entry.is_regular_file()) paths.push_back(entry.path().string());
    kv3bench::read_files_through(state, paths);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
KV3_BASELINE(BM_CheckModForms, BM_ReadModFormFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
