// The games folder's unpacking of a ~100 MB game zip into its staging folder
// (two passes, every path checked, written through one 1 MiB buffer), beside a
// plain read of every entry of the same zip through the archive reader; and
// the whole install of the same zip into a games folder beside that unpacking.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "sdlfe/launcher_games/game_installs.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "testing/testing.h"
#include "tolvek/archive/archive_reader.h"

namespace {

namespace fs = std::filesystem;

// 144 MiB in all, about 100 MB zipped: half the zip the table first used, so
// each of its four runs takes about a second; the ratios are per byte.
constexpr int kFiles = 24;
constexpr std::size_t kFileBytes = 6u << 20;

fs::path make_zip() {
    const fs::path path = kv3test::bench_dir() / "game-zip-100MB" / "Bench-Game-kv3.zip";
    if (fs::exists(path)) return path;
    fs::create_directories(path.parent_path());
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression-level=1");
    archive_write_open_filename(a, path.c_str());
    std::mt19937 rng(7);
    std::string block(kFileBytes, '\0');
    for (int f = 0; f < kFiles; ++f) {
        // Half noise, half text: a zip of it is neither trivial nor incompressible.
        for (std::size_t i = 0; i < block.size(); i += 2) block[i] = static_cast<char>(rng());
        archive_entry* e = archive_entry_new();
        const std::string name = "Game-1.0/data/part" + std::to_string(f) + ".bin";
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(block.size()));
        archive_write_header(a, e);
        archive_write_data(a, block.data(), block.size());
        archive_entry_free(e);
    }
    // The game's program, so that the whole install takes the zip as Korvash 3's.
    archive_entry* e = archive_entry_new();
    const std::string program = "MZ the program";
    archive_entry_set_pathname(e, "Game-1.0/kv3.exe");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0755);
    archive_entry_set_size(e, static_cast<la_int64_t>(program.size()));
    archive_write_header(a, e);
    archive_write_data(a, program.data(), program.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

void BM_UnpackGameZip(benchmark::State& state) {
    const fs::path zip = make_zip();
    const fs::path staging = kv3test::bench_dir() / "games" / ".incoming";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(staging);
        state.ResumeTiming();
        std::string reason;
        if (!sdlfe::games::unpack_zip(zip.string(), staging.string(), nullptr, reason))
            state.SkipWithError(reason.c_str());
    }
    fs::remove_all(staging);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(zip)));
}
BENCHMARK(BM_UnpackGameZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainArchiveReaderRead(benchmark::State& state) {
    const fs::path zip = make_zip();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        tolvek::ArchiveReader reader;
        reader.open(zip.string());
        tolvek::ArchiveReader::Entry e;
        std::uint64_t total = 0;
        while (reader.next(e))
            for (std::int64_t n; (n = reader.read(buffer.data(), buffer.size())) > 0;)
                total += static_cast<std::uint64_t>(n);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(zip)));
}
KV3_BASELINE(BM_UnpackGameZip, BM_PlainArchiveReaderRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole install of the zip from a file: the games folder's index, the
// staging folder cleared and unpacked, the game recognised, its record
// written, the staged copy swapped in for the installed one.
void BM_InstallGameZip(benchmark::State& state) {
    const fs::path zip = make_zip();
    const fs::path games = kv3test::bench_dir() / "games";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(games);
        state.ResumeTiming();
        const sdlfe::games::Done done = sdlfe::games::install_file(games.string(), zip.string(), "", {});
        if (!done.ok) state.SkipWithError(done.message.c_str());
    }
    fs::remove_all(games);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(zip)));
}
BENCHMARK(BM_InstallGameZip)->Unit(benchmark::kMillisecond)->UseRealTime();
KV3_BASELINE(BM_InstallGameZip, BM_UnpackGameZip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
