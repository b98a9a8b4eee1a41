// Installing the game from a ~200 MB synthetic disc image (the installer's
// cabinet and four movies of 48 MiB, copied through the one 1 MiB buffer into a
// stage and swapped in, the record of the files written after, as kv3's
// --install-from does), beside a plain copy of the same image file in 1 MiB
// pieces. The ratio of the two is the install's overhead over the disk itself.
// Then the install of kv3testgame's disc as a whole process (kv3_bench_install:
// the same install kv3's --install-from runs, the record of the files
// included) beside a whole cp -r of the folder it writes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/process.h"
#include "korv3/setup/disc_install.h"
#include "korv3/setup/disc_setup.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/disc/tests/cab_writer.h"
#include "tolvek/disc/tests/disc_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMovie = 48u << 20;
constexpr std::size_t kPiece = 1u << 20;

fs::path make_image() {
    const fs::path path = kv3test::bench_dir() / "bench-install.iso";
    if (fs::exists(path)) return path;
    std::mt19937 rng(11);
    auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    const cabtest::Pair pair =
        cabtest::make_pair({{"qbd", "reader.qbd", noise(1u << 20)}, {"", "Korv3Msg.dll", noise(64u << 10)}});
    std::vector<disctest::IsoFile> files = {{"DATA1.HDR;1", std::string(pair.hdr.begin(), pair.hdr.end())},
                                            {"DATA1.CAB;1", std::string(pair.cab.begin(), pair.cab.end())}};
    for (int i = 0; i < 4; ++i)
        files.push_back({"VIDEO/MOVIE" + std::to_string(i) + ".AVI;1", noise(kMovie)});
    kv3test::write_file(path, disctest::make_iso(files));
    return path;
}

void BM_InstallFromImage(benchmark::State& state) {
    const fs::path image = make_image();
    const fs::path target = kv3test::bench_dir() / "installed";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        const korv3::setup::Result r =
            korv3::setup::install_from_disc(image.string(), target.string(), "", "", {}, "", false);
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(image)));
}
BENCHMARK(BM_InstallFromImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopyOfTheImage(benchmark::State& state) {
    const fs::path image = make_image();
    const fs::path copy = kv3test::bench_dir() / "copy.iso";
    std::vector<char> buffer(kPiece);
    for (auto _ : state) {
        // As for the install, the earlier copy goes outside the timing.
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
        std::FILE* in = std::fopen(image.c_str(), "rb");
        std::FILE* out = std::fopen(copy.c_str(), "wb");
        if (!in || !out) {
            if (in) std::fclose(in);
            if (out) std::fclose(out);
            state.SkipWithError("cannot open the image or its copy");
            return;
        }
        for (std::size_t got; (got = std::fread(buffer.data(), 1, kPiece, in)) > 0;)
            std::fwrite(buffer.data(), 1, got, out);
        std::fclose(in);
        std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(image)));
}
KV3_BASELINE(BM_InstallFromImage, BM_PlainCopyOfTheImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// kv3testgame's disc, written once.
fs::path synthetic_disc() {
    const fs::path out = kv3test::bench_dir() / "synthetic-disc";
    if (!fs::exists(out / "disc.iso")) {
        kv3test::SyntheticOptions options;
        options.only = kv3test::SyntheticOptions::Part::disc;
        kv3test::write_synthetic_game(out, options);
    }
    return out / "disc.iso";
}

// `ours` beside a whole cp -r of `installed` into `copy`, turn about; the
// row's ratio, told with `what` it is.
void beside_copy(benchmark::State& state, const kv3bench::Side& ours, const fs::path& installed,
                 const fs::path& copy, const std::string& what) {
    const kv3bench::Side theirs{
        [&] { fs::remove_all(copy); },
        [&] {
            return kv3bench::succeeds({"cp", "-r", installed.string(), copy.string()});
        },
        "cp -r failed"};
    double ours_seconds = 0, theirs_seconds = 0;
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds)) return;
    kv3bench::report_ratio(state, "cp_process", "cp_ms", ours_seconds, theirs_seconds, "ratio = " + what);
}

// Each iteration runs both, turn about (ours first in one, the copy first in
// the next); the earlier install and copy are removed outside the timing. The
// folder the copy copies is installed in this process before the first turn;
// ours is timed from its first run on. The iteration's time is ours.
void BM_InstallProcessBesideCopy(benchmark::State& state) {
    const fs::path image = synthetic_disc();
    const fs::path installed = kv3test::bench_dir() / "process-installed";
    const fs::path target = kv3test::bench_dir() / "process-target";
    const fs::path copy = kv3test::bench_dir() / "process-copy";
    fs::remove_all(installed);
    const korv3::setup::Result first =
        korv3::setup::install_from_disc(image.string(), installed.string(), "", "", {}, "", false);
    if (!first.ok) {
        state.SkipWithError(first.message.c_str());
        return;
    }
    const kv3bench::Side ours{
        [&] { fs::remove_all(target); },
        [&] {
            return kv3bench::succeeds({KV3_BENCH_INSTALL, image.string(), target.string()});
        },
        "kv3_bench_install failed"};
    beside_copy(state, ours, installed, copy,
                "the install process / cp -r of what it writes, " + image.string());
}
BENCHMARK(BM_InstallProcessBesideCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The install a player starts from the launcher: kv3's setup request
// (--setup --install disc.iso) as a whole process, the look at the image, the
// install and the kit's record of the files included, beside a
// whole cp -r of the install folder it writes; each started afresh and turn
// about, the earlier install and copy removed outside the timing.
void BM_SetupInstallProcessBesideCopy(benchmark::State& state) {
    const fs::path image = synthetic_disc();
    const fs::path write_dir = kv3test::bench_dir() / "setup-install-settings";
    const fs::path target = kv3test::bench_dir() / "setup-install-target";
    const fs::path copy = kv3test::bench_dir() / "setup-install-copy";
    const kv3bench::Environment env({kv3bench::kNoCatalog});
    const std::vector<std::string> words = {KV3_BINARY,  "--write-dir",  write_dir.string(), "--setup",
                                            "--install", image.string(), "--folder",         target.string()};
    const auto install = [&] {
        return kv3bench::run_process(words, kv3bench::Output::discard, env.pointers()).code == 0;
    };
    const auto clear = [&] {
        fs::remove_all(target);
        fs::remove_all(write_dir);
    };
    clear();
    if (!install()) {
        state.SkipWithError("kv3 --setup --install failed");
        return;
    }
    const fs::path installed = kv3test::bench_dir() / "setup-install-installed";
    fs::remove_all(installed);
    fs::rename(target / "install", installed);
    const kv3bench::Side ours{clear, install, "kv3 --setup --install failed"};
    beside_copy(state, ours, installed, copy,
                "kv3 --setup --install / cp -r of the install folder it writes, " + image.string());
}
BENCHMARK(BM_SetupInstallProcessBesideCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
