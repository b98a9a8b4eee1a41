// The mod check of a mod of 2,000 files, one of them a 50 MB reader archive
// read entry by entry, against a plain read of the same files. The ratio of
// the two is the cost of the check beyond the file reads it cannot avoid.
//
// The mod is made once in the bench folder (see README.md).

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/plain_read.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;

constexpr int kFiles = 2000;
constexpr int kEntries = 5000;  // of about 10 KB each: 50 MB
constexpr int kNumbers = 1250;  // whole numbers in each entry's list

const fs::path& mod_folder() {
    static const fs::path folder = [] {
        const fs::path root = kv3test::bench_dir() / "mod-check" / "mod";
        const fs::path archive = root / "qbd" / "reader.qbd";
        if (fs::exists(archive)) return root;
        kv3test::write_file(root / "mod.txt", "name=Bench\nversion=1\n");
        for (int i = 0; i < kFiles - 2; ++i)
            kv3test::write_file(root / ("folder" + std::to_string(i % 40)) / ("file" + std::to_string(i) + ".txt"),
                  "an invented file " + std::to_string(i) + "\n");
        std::vector<Item> numbers;
        for (int n = 0; n < kNumbers; ++n) numbers.push_back(whole(n));
        const std::string entry = encode(list(numbers));
        std::vector<kv3test::QbdRow> rows;
        for (int e = 0; e < kEntries; ++e) rows.push_back({"e" + std::to_string(e) + ".qrd", entry});
        kv3test::write_file(archive, kv3test::build_qbd(rows));
        return root;
    }();
    return folder;
}

void BM_CheckMod(benchmark::State& state) {
    const std::string folder = mod_folder().string();
    for (auto _ : state) {
        std::int32_t errors = 0;
        std::vector<std::string> lines = korv3::mod_check(folder, "", &errors, nullptr);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CheckMod)->Unit(benchmark::kMillisecond);

// The reference: the same files opened and read whole, nothing more.
void BM_ReadModFiles(benchmark::State& state) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(mod_folder()))
        if (entry.is_regular_file()) paths.push_back(entry.path().string());
    kv3bench::read_files_through(state, paths);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
KV3_BASELINE(BM_CheckMod, BM_ReadModFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
