// Importing a picked mod zip of 2,000 files and about 200 MB (staged,
// checked, marked and moved into the mods folder) beside its staging alone:
// the ratio shows what finishing the add costs over staging it.

#include <filesystem>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "korv3/mods/mod_add.h"
#include "korv3/mods/mod_hand_over.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// Entries of about 100 KiB, words and some noise from a fixed seed.
constexpr const char* kMakeZip = R"(import random, sys, zipfile
rng = random.Random(4242)
words = [b'mech', b'armor', b'heat', b'laser', b'missile', b'jump', b'torso', b'reactor', b'\n']
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('BigMod/mod.txt', b'name=Big Mod\n')
    for i in range(1999):
        size = 100 << 10
        parts, n = [], 0
        while n < size - 8192:
            w = rng.choice(words) + b' '
            parts.append(w)
            n += len(w)
        parts.append(rng.randbytes(size - n))
        z.writestr('BigMod/qbd/part%02d/entry%04d.qrd' % (i // 100, i), b''.join(parts))
)";

const fs::path& bench_zip() {
    static const fs::path path = [] {
        const fs::path dir = kv3test::bench_dir();
        fs::path zip = dir / "mod-2000-files.zip";
        if (fs::exists(zip)) return zip;
        kv3test::write_file(dir / "make_mod_zip.py", kMakeZip);
        if (kv3test::run("python3 '" + (dir / "make_mod_zip.py").string() + "' '" + zip.string() + "'") != 0)
            return fs::path();
        return zip;
    }();
    return path;
}

void BM_AddModFromAlone(benchmark::State& state) {
    const fs::path& zip = bench_zip();
    if (zip.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    kv3test::TempDir write;
    for (auto _ : state) {
        korv3::StagedMod m = korv3::add_mod_from(write.path().string(), zip.string(), "", {});
        if (!m.refusal.empty()) state.SkipWithError(m.refusal.c_str());
        state.PauseTiming();
        m.drop_staging();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddModFromAlone)->Unit(benchmark::kMillisecond);

void BM_ImportMod(benchmark::State& state) {
    const fs::path& zip = bench_zip();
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
