// The case-insensitive find over a folder spelled in another case and followed
// by N "." components (the shape of a hostile "assets=" folder in kv3.cfg),
// for N from 250 to 2000. The complexity line that Google Benchmark fits over
// the runs shows how the cost grows with the path's length: it must stay
// linear (oN); asking the system about every longer prefix again grew with
// the square of it (in the sanitizer build: 20 ms against 2.6 s at 2000).

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path& install() {
    static const fs::path folder = [] {
        const fs::path root = kv3test::bench_dir() / "mounts" / "install";
        fs::create_directories(root / "qbd");
        kv3test::write_file(root / "qbd" / "reader.qbd", "reader");
        return root;
    }();
    return folder;
}

void BM_FindIgnoringCase(benchmark::State& state) {
    std::string folder = (install().parent_path() / "INSTALL").string();
    for (int i = 0; i < state.range(0); ++i) folder += "/.";
    for (auto _ : state) {
        std::string found = korv3::find_ignoring_case(folder, "QBD/READER.QBD");
        benchmark::DoNotOptimize(found.data());
        if (found.empty()) state.SkipWithError("not found");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindIgnoringCase)->RangeMultiplier(2)->Range(250, 2000)->Complexity();

// The system's own lookup of the same path spelled in the files' case: one
// stat walking the same "." components.
void BM_StatOfTheSamePath(benchmark::State& state) {
    std::string path = install().string();
    for (int i = 0; i < state.range(0); ++i) path += "/.";
    path += "/qbd/reader.qbd";
    for (auto _ : state) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) state.SkipWithError("not found");
        benchmark::DoNotOptimize(st.st_size);
    }
}
KV3_BASELINE(BM_FindIgnoringCase, BM_StatOfTheSamePath)->RangeMultiplier(2)->Range(250, 2000);

}  // namespace

BENCHMARK_MAIN();
