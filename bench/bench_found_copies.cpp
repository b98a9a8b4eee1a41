// Finding a game's copies installed without the launcher through 20 link
// records in 20 data folders (each record read, its program's version read
// from the file and judged), beside reading the same 20 records plainly.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/baseline.h"
#include "sdlfe/launcher_games/found_copies.h"
#include "testing/testing.h"
#include "tolvek/files/launcher_records.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 20;

// Both benchmarks share these folders: the first call writes the files and later calls return the
// same list. The directory object is declared ahead of the list because the lambda builds its
// paths from it, and being static it stays in place for the whole run.
const std::vector<std::string>& data_folders() {
    static kv3test::TempDir dir;
    static std::vector<std::string> folders = [] {
        std::vector<std::string> out;
        for (int k = 0; k < kRecords; ++k) {
            const fs::path data = dir.path() / ("data" + std::to_string(k));
            const fs::path program = dir.path() / ("copy" + std::to_string(k)) / "kv3.exe";
            // The version marker follows 4096 filler bytes, so it is not at the file's start, and
            // a zero byte ends it. For k = 3 the program carries v1.3.0.
            std::string bytes(4096, 'x');
            bytes += "KV3-PROGRAM-VERSION:v1." + std::to_string(k) + ".0";
            bytes.push_back('\0');
            kv3test::write_file(program, bytes);
            // Every record states v1.0.0, so only folder 0 agrees with its program's own marker;
            // the other 19 differ.
            kv3test::write_file(data / tolvek::kProgramLinkName,
                                tolvek::program_link_text("kv3", program.string(), "v1.0.0"));
            out.push_back(data.string());
        }
        return out;
    }();
    return folders;
}

void BM_FindInstalledCopies(benchmark::State& state) {
    // Fetched before the timed loop, so writing the 20 programs and records is not measured.
    const std::vector<std::string>& folders = data_folders();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& f : folders) found += sdlfe::games::find_installed_copies(0, f, false).size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindInstalledCopies);

void BM_ReadTheRecords(benchmark::State& state) {
    const std::vector<std::string>& folders = data_folders();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& f : folders) bytes += tolvek::read_program_link(f).program.size();
        benchmark::DoNotOptimize(bytes);
    }
}
KV3_BASELINE(BM_FindInstalledCopies, BM_ReadTheRecords);

}  // namespace

BENCHMARK_MAIN();
