// The mods folder scan (list the folder, read and parse every mod.txt, sort)
// against a plain read of the same mod.txt files, for 500 mods. The ratio of
// the two is the cost of the scan beyond the file reads it cannot avoid.
//
// The mods are made once in the bench folder (see README.md).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/mods/mod_info.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMods = 500;

const fs::path& write_folder() {
    static const fs::path folder = [] {
        const fs::path root = kv3test::bench_dir() / "mod-scan";
        for (int i = 0; i < kMods; ++i) {
            const fs::path mod_txt = root / "mods" / ("mod" + std::to_string(i * 7919 % kMods)) / "mod.txt";
            if (fs::exists(mod_txt)) continue;
            fs::create_directories(mod_txt.parent_path());
            std::string text = "# An invented mod for timing the scan\nname=Mod " + std::to_string(i) +
                               "\nversion=1." + std::to_string(i % 10) + "\nauthor=Bench\nfor=kv3 1.2\n";
            for (int w = 0; w < 4; ++w)
                text += "world=w" + std::to_string(i) + "_" + std::to_string(w) + "\n";
            text += "needs=base 1.0\nia_world=w" + std::to_string(i) + "_0 Open Plains\n";
            std::FILE* f = std::fopen(mod_txt.string().c_str(), "wb");
            if (f == nullptr) continue;
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return root;
    }();
    return folder;
}

void BM_ScanMods(benchmark::State& state) {
    const std::string folder = write_folder().string();
    for (auto _ : state) {
        std::vector<korv3::ModInfo> mods = korv3::scan_mods(folder);
        benchmark::DoNotOptimize(mods.data());
    }
    state.SetItemsProcessed(state.iterations() * kMods);
}
BENCHMARK(BM_ScanMods);

// The reference: the same files opened and read whole, nothing more.
void BM_ReadModTxtFiles(benchmark::State& state) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(write_folder() / "mods"))
        paths.push_back((entry.path() / "mod.txt").string());
    std::string buffer;
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& path : paths) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (f == nullptr) continue;
            char block[4096];
            std::size_t n = 0;
            while ((n = std::fread(block, 1, sizeof block, f)) > 0) total += n;
            std::fclose(f);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kMods);
}
KV3_BASELINE(BM_ScanMods, BM_ReadModTxtFiles);

}  // namespace

BENCHMARK_MAIN();
