// Staging a picked mod zip of 2,000 files and about 200 MB beside a plain read
// of the same zip through the archive reader: the ratio shows what the
// staging's checks and writes cost over reading the archive at all.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/mod_zip.h"
#include "korv3/mods/add/mod_add.h"
#include "testing/testing.h"
#include "tolvek/archive/archive_reader.h"

namespace {

namespace fs = std::filesystem;

void BM_PlainArchiveRead(benchmark::State& state) {
    const fs::path& zip = kv3bench::mod_bench_zip();
    if (zip.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        tolvek::ArchiveReader reader;
        std::int64_t total = 0;
        if (reader.open(zip.string())) {
            tolvek::ArchiveReader::Entry entry;
            while (reader.next(entry))
                for (std::int64_t got; (got = reader.read(buffer.data(), buffer.size())) > 0;) total += got;
        }
        benchmark::DoNotOptimize(total);
    }
}
KV3_BASELINE(BM_StageModZip, BM_PlainArchiveRead)->Unit(benchmark::kMillisecond);

void BM_StageModZip(benchmark::State& state) { kv3bench::stage_mod_zip(state); }
BENCHMARK(BM_StageModZip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
