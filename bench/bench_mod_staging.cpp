// Staging a picked mod zip of 2,000 files and about 200 MB beside a plain read
// of the same zip through the archive reader: the ratio shows what the
// staging's checks and writes cost over reading the archive at all.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "korv3/mods/mod_add.h"
#include "testing/testing.h"
#include "tolvek/archive/archive_reader.h"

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

void BM_PlainArchiveRead(benchmark::State& state) {
    const fs::path& zip = bench_zip();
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
BENCHMARK(BM_PlainArchiveRead)->Unit(benchmark::kMillisecond);

void BM_StageModZip(benchmark::State& state) {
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
BENCHMARK(BM_StageModZip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
