// Unpacking an update: a 200 MB release archive (50 files of 4 MB under one
// version folder) unpacked beside the copy with its names checked and the top
// folder lifted (tolvek::sdl::unpack_update), beside a plain ArchiveReader
// read of the same archive in the same run, turn about. The counters give the
// plain read's time per run and the ratio of the unpacking to it.
//
// With KV3_BENCH_DIR set, the archive is made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "testing/testing.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/updater/tests/tar_writer.h"
#include "tolvek/updater/unpack_update.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 50;
constexpr std::size_t kFileSize = 4u * 1000 * 1000;

const fs::path& archive() {
    static const fs::path path = [] {
        const fs::path out = kv3test::bench_dir() / "kv3-update-200mb.tar";
        const std::uintmax_t expected = kFiles * (512 + kFileSize) + 1024;
        std::error_code ec;
        if (fs::exists(out) && fs::file_size(out, ec) == expected) return out;
        std::string piece(kFileSize, '\0');
        std::uint32_t x = 2026;
        for (char& c : piece) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < kFiles; ++i) {
            const std::string one =
                kv3test::tar_of({{"kv3-9.0.0/data/part" + std::to_string(i) + ".bin", '0', 0644, piece}});
            file.write(one.data(), static_cast<std::streamsize>(one.size() - 1024));
        }
        file.write(std::string(1024, '\0').data(), 1024);
        return out;
    }();
    return path;
}

bool plain_read(const fs::path& path) {
    tolvek::ArchiveReader reader;
    if (!reader.open(path.string())) return false;
    std::vector<char> buffer(65536);
    tolvek::ArchiveReader::Entry entry;
    while (reader.next(entry))
        while (reader.read(buffer.data(), buffer.size()) > 0) {
        }
    return reader.error().empty();
}

void BM_UnpackUpdateBesidePlainRead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const fs::path& tar = archive();
    const fs::path target = kv3test::bench_dir() / "kv3-unpacked.new";
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        fs::remove_all(target);
        std::string error;
        const Clock::time_point start = Clock::now();
        const bool ok = tolvek::sdl::unpack_update(tar.string(), target.string(), error);
        const Clock::time_point middle = Clock::now();
        const bool read = plain_read(tar);
        const Clock::time_point end = Clock::now();
        if (!ok || !read) {
            state.SkipWithError(ok ? "the archive cannot be read" : error.c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(middle - start).count();
        ours += seconds;
        plain += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds);
    }
    fs::remove_all(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles *
                            static_cast<std::int64_t>(kFileSize));
    kv3bench::report_baseline_seconds(state, "ArchiveReader_read", plain);
    if (state.iterations() > 0 && plain > 0) {
        state.counters["plain_read_s"] = plain / static_cast<double>(state.iterations());
        state.counters["ratio"] = ours / plain;
    }
}
BENCHMARK(BM_UnpackUpdateBesidePlainRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
