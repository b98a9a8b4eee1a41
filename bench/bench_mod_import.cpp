// Importing a picked mod zip of 2,000 files and about 200 MB (staged,
// checked, marked and moved into the mods folder) beside its staging alone:
// the ratio shows what finishing the add costs over staging it.

#include <filesystem>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/mod_zip.h"
#include "korv3/mods/add/import_mod.h"
#include "korv3/mods/add/mod_add.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

void BM_AddModFromAlone(benchmark::State& state) { kv3bench::stage_mod_zip(state); }
KV3_BASELINE(BM_ImportMod, BM_AddModFromAlone)->Unit(benchmark::kMillisecond);

void BM_ImportMod(benchmark::State& state) {
    const fs::path& zip = kv3bench::mod_bench_zip();
    if (zip.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    kv3test::TempDir write;
    for (auto _ : state) {
        const korv3::ModAddDone done = korv3::import_mod(write.path().string(), zip.string(), "");
        if (!done.added) state.SkipWithError(done.message.c_str());
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(write.path() / "mods", ec);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportMod)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
