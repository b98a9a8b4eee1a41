// Listing and reading a zip of the size of a large mod: 2000 deflated entries
// of about 100 MiB together, made by python3's zipfile.
//
// With KV3_BENCH_DIR set, the zip is made in that folder and kept, so that the
// system's unzip can be timed on the same file (see README.md).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/testing.h"
#include "tolvek/archive/zip.h"

namespace {

namespace fs = std::filesystem;

// Entries of 40 to 64 KiB: mostly words, which deflate well, and 2 KiB of
// noise, from a fixed seed so that every run reads the same zip.
constexpr const char* kMakeZip = R"(import random, sys, zipfile
rng = random.Random(12345)
words = [b'mech', b'armor', b'heat', b'laser', b'missile', b'jump', b'torso', b'reactor', b'\n']
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(2000):
        size = rng.randrange(40 << 10, 64 << 10)
        parts, n = [], 0
        while n < size - 2048:
            w = rng.choice(words) + b' '
            parts.append(w)
            n += len(w)
        parts.append(rng.randbytes(size - n))
        z.writestr('mod/data/part%04d/entry%04d.json' % (i // 100, i), b''.join(parts))
)";

// The zip's path, or empty when python3 could not make it.
const fs::path& bench_zip() {
    static const fs::path path = [] {
        const fs::path dir = kv3test::bench_dir();
        fs::path zip = dir / "zip-2000-entries.zip";
        if (fs::exists(zip)) return zip;
        kv3test::write_file(dir / "make_zip.py", kMakeZip);
        if (kv3test::run("python3 '" + (dir / "make_zip.py").string() + "' '" + zip.string() + "'") != 0) {
            return fs::path();
        }
        return zip;
    }();
    return path;
}

void BM_ZipList(benchmark::State& state) {
    const fs::path& path = bench_zip();
    if (path.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        tolvek::ZipFile zip;
        if (!tolvek::zip_open(zip, path)) state.SkipWithError("the zip does not open");
        entries = zip.entries.size();
        tolvek::zip_close(zip);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
}
BENCHMARK(BM_ZipList)->Unit(benchmark::kMicrosecond);

// Every entry inflated and checked, as a mod is read whole. Bytes per second
// count the uncompressed output.
void BM_ZipReadAll(benchmark::State& state) {
    const fs::path& path = bench_zip();
    if (path.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    std::int64_t bytes = 0;
    std::vector<std::uint8_t> out;
    std::string error;
    for (auto _ : state) {
        tolvek::ZipFile zip;
        if (!tolvek::zip_open(zip, path)) state.SkipWithError("the zip does not open");
        for (const tolvek::ZipEntry& entry : zip.entries) {
            if (!tolvek::zip_read_entry(zip, entry, out, error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            bytes += static_cast<std::int64_t>(out.size());
        }
        tolvek::zip_close(zip);
    }
    state.SetBytesProcessed(bytes);
    state.counters["zip_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_ZipReadAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
