#pragma once

// The picked mod zip the mod-adding benchmarks share: 2,000 files and about
// 200 MB, made once by python3's zipfile from a fixed seed, and its staging.

#include <filesystem>

#include <benchmark/benchmark.h>

#include "korv3/mods/add/mod_add.h"
#include "testing/testing.h"

namespace kv3bench {

// Entries of about 100 KiB, words and some noise from a fixed seed.
inline constexpr const char* kMakeModZip = R"(import random, sys, zipfile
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

inline const std::filesystem::path& mod_bench_zip() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path dir = kv3test::bench_dir();
        std::filesystem::path zip = dir / "mod-2000-files.zip";
        if (std::filesystem::exists(zip)) return zip;
        kv3test::write_file(dir / "make_mod_zip.py", kMakeModZip);
        if (kv3test::run("python3 '" + (dir / "make_mod_zip.py").string() + "' '" + zip.string() + "'") != 0)
            return std::filesystem::path();
        return zip;
    }();
    return path;
}

// Stages the zip into a fresh write folder each iteration; the staging folder
// is dropped outside the timing.
inline void stage_mod_zip(benchmark::State& state) {
    const std::filesystem::path& zip = mod_bench_zip();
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

}  // namespace kv3bench
