// Staging a ~200 MB disc image that lies in a ZIP inside a ZIP (the installer's
// files and four movies of 48 MiB copied out through the one 1 MiB buffer),
// beside a plain read of the same image through the same two archive readers.
// The ratio of the two is what staging adds to reading the archives.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/setup/disc_staging.h"
#include "testing/testing.h"
#include "tolvek/archive/archive_reader.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMovie = 48u << 20;
constexpr std::size_t kPiece = 1u << 20;

// Built from the inside out: the disc image, the ZIP around it, then the ZIP around that. A file
// already at the path is returned as it stands, so a change to the contents or sizes here shows
// only once the old file is gone.
fs::path make_download() {
    const fs::path path = kv3test::bench_dir() / "bench-staging.zip";
    if (fs::exists(path)) return path;
    // The fixed seed gives the same bytes at every making. Random bytes hardly compress, so the
    // download stays close to the image's size: 4 x 48 MiB of movies + 4 MiB + 64 KiB, about 196
    // MiB.
    std::mt19937 rng(7);
    auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    std::vector<sourcetest::Item> files = {{"DATA1.HDR", noise(64u << 10)}, {"DATA1.CAB", noise(4u << 20)}};
    for (int i = 0; i < 4; ++i) files.push_back({"VIDEO/MOVIE" + std::to_string(i) + ".AVI", noise(kMovie)});
    std::string iso = sourcetest::archive_bytes(files, "iso9660");
    // Frees the separate pieces before the archives are built, as each layer holds the whole 196
    // MiB once more.
    files.clear();
    std::string inner = sourcetest::archive_bytes({{"disc.iso", std::move(iso)}}, "zip", true);
    kv3test::write_file(path, sourcetest::archive_bytes({{"inner.zip", std::move(inner)}}, "zip", true));
    return path;
}

// The layers run from the outermost in, and their names repeat the entries make_download writes:
// inner.zip in the download, disc.iso in inner.zip.
korv3::source::Found found_in(const fs::path& download) {
    korv3::source::Found found;
    found.kind = 2;
    found.game = korv3::source::kv3;
    found.path = download.string();
    found.layers = {{0, "inner.zip", 16}, {1, "disc.iso", 16}};
    return found;
}

void BM_StageTheDiscFromAZipInAZip(benchmark::State& state) {
    const fs::path download = make_download();
    const fs::path staging = kv3test::bench_dir() / "staging";
    const korv3::source::Found found = found_in(download);
    for (auto _ : state) {
        // The earlier stage is removed off the clock, so each iteration starts without the folder
        // and times the staging alone.
        state.PauseTiming();
        fs::remove_all(staging);
        state.ResumeTiming();
        const korv3::StagedDisc r = korv3::stage_or_discard(found, staging.string(), "", {});
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            return;
        }
    }
    // Counts the download's size, not the staged bytes; the plain read counts the same number, so
    // the two rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(download)));
}
BENCHMARK(BM_StageTheDiscFromAZipInAZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReadOfTheImageInside(benchmark::State& state) {
    const fs::path download = make_download();
    std::vector<char> buffer(kPiece);
    for (auto _ : state) {
        // Both readers are opened anew in each iteration, since reading uses up the stream. The
        // inner one draws its bytes from the outer one's current entry, so the outer is declared
        // first and destroyed last. Each archive holds one entry, so a single next() reaches it.
        tolvek::ArchiveReader outer;
        tolvek::ArchiveReader::Entry entry;
        if (!outer.open(download.string()) || !outer.next(entry)) {
            state.SkipWithError("cannot open the download");
            return;
        }
        tolvek::ArchiveReader inner;
        if (!inner.open_stream(outer.entry_stream()) || !inner.next(entry)) {
            state.SkipWithError("cannot open the inner archive");
            return;
        }
        std::int64_t total = 0;
        for (std::int64_t got; (got = inner.read(buffer.data(), buffer.size())) > 0;) total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(download)));
}
KV3_BASELINE(BM_StageTheDiscFromAZipInAZip, BM_PlainReadOfTheImageInside)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
