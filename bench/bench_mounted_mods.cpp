// The record of the mounted mods (the mods hash of the list, with and without
// the game's folder, and of each mod alone) for 20 mods of 200 files each,
// against one plain read of the same files, and against that read with every
// byte folded into the record's four hash values. The ratios are what the
// record costs beyond the reads, and beyond the reads and the hashing it
// cannot avoid. All three are timed in wall time: the record reads its files
// on a thread of its own while it folds, which is what a player waits for.
//
// The mods are made once in the bench folder (see README.md).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/plain_read.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMods = 20;
constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = 8 * 1024;

const fs::path& write_folder() {
    static const fs::path folder = [] {
        const fs::path root = kv3test::bench_dir() / "mounted-mods";
        for (int m = 0; m < kMods; ++m) {
            const fs::path mod = root / "mods" / ("mod" + std::to_string(m));
            // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of +.
            const std::string n = std::to_string(m);
            std::string text = "name=Mod ";
            text += n;
            text += "\nmech=walker";
            text += n;
            text += " tech=clan mass=50 class=medium\nweapon=gun";
            text += n;
            text += " ammo=no tech=any\n";
            kv3test::write_file_once(mod / "mod.txt", text);
            for (int i = 0; i < kFiles; ++i) {
                std::string bytes(kFileBytes, static_cast<char>('a' + (m + i) % 26));
                std::string world = "w";
                world += std::to_string(i % 4);
                std::string file = "f";
                file += std::to_string(i);
                file += ".bin";
                kv3test::write_file_once(mod / "qbd" / world / file, bytes);
            }
        }
        fs::create_directories(root / "game");
        return root;
    }();
    return folder;
}

std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (int m = 0; m < kMods; ++m) out.push_back("mod" + std::to_string(m));
    return out;
}

void BM_RecordMountedMods(benchmark::State& state) {
    const std::string folder = write_folder().string();
    const std::string game = (write_folder() / "game").string();
    const std::vector<std::string> list = keys();
    for (auto _ : state) {
        korv3::record_mounted_mods(korv3::ModsScan(folder), list, game);
        benchmark::DoNotOptimize(korv3::mounted_mods().hash);
    }
    state.SetBytesProcessed(state.iterations() * kMods * kFiles * static_cast<std::int64_t>(kFileBytes));
}
BENCHMARK(BM_RecordMountedMods)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The reference: the same files opened and read whole once, nothing more.
void BM_ReadTheSameFiles(benchmark::State& state) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(write_folder() / "mods"))
        if (entry.is_regular_file() && entry.path().extension() == ".bin")
            paths.push_back(entry.path().string());
    kv3bench::read_files_through(state, paths);
    state.SetBytesProcessed(state.iterations() * kMods * kFiles * static_cast<std::int64_t>(kFileBytes));
}
KV3_BASELINE(BM_RecordMountedMods, BM_ReadTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The record's own work done in one thread: the same files read once, every byte
// folded into the four FNV-1a values the record keeps (the list's and the
// mod's, in the plain form and against the game), all four in one loop as the
// record folds them: each value is a chain of multiplications, one per byte,
// that nothing shortens.
void BM_ReadAndFoldTheSameFiles(benchmark::State& state) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(write_folder() / "mods"))
        if (entry.is_regular_file() && entry.path().extension() == ".bin")
            paths.push_back(entry.path().string());
    std::vector<char> buffer(64 * 1024);
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    for (auto _ : state) {
        std::uint64_t values[4] = {1, 2, 3, 4};
        for (const std::string& path : paths) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (f == nullptr) continue;
            std::size_t n = 0;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
                std::uint64_t a = values[0], b = values[1], c = values[2], d = values[3];
                for (std::size_t i = 0; i < n; ++i) {
                    const auto byte = static_cast<unsigned char>(buffer[i]);
                    a = (a ^ byte) * kPrime;
                    b = (b ^ byte) * kPrime;
                    c = (c ^ byte) * kPrime;
                    d = (d ^ byte) * kPrime;
                }
                values[0] = a;
                values[1] = b;
                values[2] = c;
                values[3] = d;
            }
            std::fclose(f);
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(state.iterations() * kMods * kFiles * static_cast<std::int64_t>(kFileBytes));
}
KV3_BASELINE(BM_RecordMountedMods, BM_ReadAndFoldTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
