// Adding a disc's movies from the disc's folder (read through the disc image
// reader in 1 MiB chunks with a report each, staged, renamed in over the old
// movies) beside a plain std::filesystem copy of the same files. Each
// iteration's time is ours; the counters give the reference's time and the
// ratio ours / reference. The movies are 200 MB (10 of 20 MiB) unless
// KV3_BENCH_MOVIE_MB names another size.
//
// With KV3_BENCH_DIR set, the files are made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/setup/disc_add.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMovies = 10;

std::size_t movie_bytes() {
    const char* mb = std::getenv("KV3_BENCH_MOVIE_MB");
    const long total = mb != nullptr && std::atol(mb) > 0 ? std::atol(mb) : 200;
    return static_cast<std::size_t>(total) * 1048576 / kMovies;
}

const fs::path& disc() {
    static const fs::path folder = [] {
        const fs::path made = kv3test::bench_dir() / "disc-movies" / "disc";
        std::string bytes(movie_bytes(), '\0');
        for (int i = 0; i < kMovies; ++i) {
            for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = char((k * 37 + std::size_t(i) * 11) >> 2);
            kv3test::write_file(made / "VIDEO" / ("MOVIE" + std::to_string(i) + ".AVI"), bytes);
        }
        return made;
    }();
    return folder;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_AddDiscMoviesBesidePlainCopy(benchmark::State& state) {
    const fs::path& from = disc();
    const fs::path video = from.parent_path() / "game" / "video";
    const fs::path plain = from.parent_path() / "plain";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        fs::remove_all(video.parent_path());
        fs::remove_all(plain);
        auto start = std::chrono::steady_clock::now();
        const korv3::setup::Result r = korv3::setup::add_from_disc(from.string(), video.string(), "", {});
        const double mine = seconds_since(start);
        if (!r.ok || r.movies != kMovies) {
            state.SkipWithError(("the movies were not added: " + r.message).c_str());
            break;
        }
        start = std::chrono::steady_clock::now();
        fs::copy(from / "VIDEO", plain, fs::copy_options::recursive);
        theirs += seconds_since(start);
        ours += mine;
        state.SetIterationTime(mine);
    }
    fs::remove_all(video.parent_path());
    fs::remove_all(plain);
    kv3bench::report_ratio(state, "plain_copy", "plain_copy_ms", ours, theirs, "ratio = adding the disc's movies / a plain copy");
}

BENCHMARK(BM_AddDiscMoviesBesidePlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
