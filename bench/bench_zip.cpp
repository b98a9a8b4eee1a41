// Listing and reading a zip of the size of a large mod: 2000 deflated entries
// of about 100 MiB together, made by python3's zipfile.
//
// With KV3_BENCH_DIR set, the zip is made in that folder and kept, so that the
// system's unzip can be timed on the same file (see README.md).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/baseline.h"
#include "bench/process.h"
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

// The like-for-like reference: the zip read straight through zlib, as a plain
// `unzip -t` would: the end record and the central directory walked for each
// entry's name, offset, sizes and CRC, then every entry's local header skipped,
// its bytes read and inflated and its CRC checked. No name is checked, no
// limit held, nothing kept.
struct PlainZipEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint16_t method = 0;
};

std::uint32_t le(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool plain_zip_list(std::FILE* file, std::vector<PlainZipEntry>& entries) {
    entries.clear();
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    const long tail = std::min<long>(size, 22 + 65535);
    std::vector<unsigned char> end(static_cast<std::size_t>(tail));
    if (std::fseek(file, size - tail, SEEK_SET) != 0 || std::fread(end.data(), 1, end.size(), file) != end.size())
        return false;
    long at = tail - 22;
    while (at >= 0 && le(&end[static_cast<std::size_t>(at)], 4) != 0x06054b50u) --at;
    if (at < 0) return false;
    const unsigned char* record = &end[static_cast<std::size_t>(at)];
    const std::uint32_t count = le(record + 10, 2);
    std::vector<unsigned char> directory(le(record + 12, 4));
    if (std::fseek(file, static_cast<long>(le(record + 16, 4)), SEEK_SET) != 0 ||
        std::fread(directory.data(), 1, directory.size(), file) != directory.size())
        return false;
    std::size_t p = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (p + 46 > directory.size() || le(&directory[p], 4) != 0x02014b50u) return false;
        const unsigned char* h = &directory[p];
        PlainZipEntry e;
        e.method = static_cast<std::uint16_t>(le(h + 10, 2));
        e.crc = le(h + 16, 4);
        e.packed = le(h + 20, 4);
        e.size = le(h + 24, 4);
        e.offset = le(h + 42, 4);
        const std::uint32_t name = le(h + 28, 2);
        if (p + 46 + name > directory.size()) return false;
        e.name.assign(reinterpret_cast<const char*>(h + 46), name);
        p += 46 + name + le(h + 30, 2) + le(h + 32, 2);
        entries.push_back(std::move(e));
    }
    return true;
}

bool plain_zip_read(std::FILE* file, const PlainZipEntry& e, std::vector<unsigned char>& packed,
                    std::vector<unsigned char>& out) {
    unsigned char local[30];
    if (std::fseek(file, static_cast<long>(e.offset), SEEK_SET) != 0 || std::fread(local, 1, 30, file) != 30 ||
        le(local, 4) != 0x04034b50u)
        return false;
    if (std::fseek(file, static_cast<long>(le(local + 26, 2) + le(local + 28, 2)), SEEK_CUR) != 0) return false;
    packed.resize(e.packed);
    out.resize(e.size);
    if (std::fread(packed.data(), 1, packed.size(), file) != packed.size()) return false;
    if (e.method == 0) {
        out = packed;
    } else {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        z.next_in = packed.data();
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int done = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (done != Z_STREAM_END || z.total_out != e.size) return false;
    }
    return crc32(0, out.data(), static_cast<uInt>(out.size())) == e.crc;
}

void BM_PlainZlibList(benchmark::State& state) {
    const fs::path& path = bench_zip();
    if (path.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    std::vector<PlainZipEntry> entries;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr || !plain_zip_list(file, entries)) state.SkipWithError("the plain walk failed");
        if (file != nullptr) std::fclose(file);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries.size()));
}
KV3_BASELINE(BM_ZipList, BM_PlainZlibList)->Unit(benchmark::kMicrosecond);

void BM_PlainZlibReadAll(benchmark::State& state) {
    const fs::path& path = bench_zip();
    if (path.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    std::int64_t bytes = 0;
    std::vector<PlainZipEntry> entries;
    std::vector<unsigned char> packed;
    std::vector<unsigned char> out;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr || !plain_zip_list(file, entries)) {
            state.SkipWithError("the plain walk failed");
            if (file != nullptr) std::fclose(file);
            break;
        }
        for (const PlainZipEntry& e : entries) {
            if (!plain_zip_read(file, e, packed, out)) {
                state.SkipWithError("an entry did not inflate or its CRC differs");
                break;
            }
            bytes += static_cast<std::int64_t>(out.size());
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(bytes);
}
KV3_BASELINE(BM_ZipReadAll, BM_PlainZlibReadAll)->Unit(benchmark::kMillisecond);

// The total size and the count of the last line of a listing: "TOTAL COUNT
// files" in kv3_bench_zip's and unzip -l's alike; false when there is none.
bool listing_totals(const std::string& listing, unsigned long long& total, unsigned long long& count) {
    std::size_t end = listing.find_last_not_of('\n');
    if (end == std::string::npos) return false;
    const std::size_t start = listing.rfind('\n', end);
    const std::string line = listing.substr(start == std::string::npos ? 0 : start + 1);
    return std::sscanf(line.c_str(), "%llu %llu", &total, &count) == 2;
}

// Whether every file under `a` is under `b` with the same bytes, and as many.
bool same_trees(const fs::path& a, const fs::path& b) {
    std::size_t files_a = 0, files_b = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(b))
        if (e.is_regular_file()) ++files_b;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(a)) {
        if (!e.is_regular_file()) continue;
        ++files_a;
        const fs::path other = b / fs::relative(e.path(), a);
        if (kv3test::read_file(e.path()) != kv3test::read_file(other)) return false;
    }
    return files_a == files_b && files_a > 0;
}

// The listing as a whole process (kv3_bench_zip list: the end record and the
// central directory read, every name and size printed) beside a whole unzip -l
// of the same zip, each started afresh and turn about with no untimed run
// before; both outputs drained through a pipe and their totals compared. The
// iteration's time is ours.
void BM_ZipListProcessBesideUnzip(benchmark::State& state) {
    const fs::path& path = bench_zip();
    if (path.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    std::string mine, theirs_out;
    const kv3bench::Side ours{{},
                              [&] {
                                  return kv3bench::succeeds({KV3_BENCH_ZIP, "list", path.string()}, mine);
                              },
                              "kv3_bench_zip list failed"};
    const kv3bench::Side theirs{{},
                                [&] {
                                    return kv3bench::succeeds({"unzip", "-l", path.string()}, theirs_out);
                                },
                                "unzip -l could not be run"};
    const auto agree = [&] {
        unsigned long long total = 0, count = 0, their_total = 0, their_count = 0;
        if (!listing_totals(mine, total, count) || !listing_totals(theirs_out, their_total, their_count) ||
            total != their_total || count != their_count) {
            state.SkipWithError("the listing's totals differ from unzip -l's");
            return false;
        }
        return true;
    };
    double ours_seconds = 0, theirs_seconds = 0;
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds, agree)) return;
    kv3bench::report_ratio(state, "unzip_list_process", "unzip_list_ms", ours_seconds, theirs_seconds,
                           "ratio = the listing process / unzip -l, " + path.string());
}
BENCHMARK(BM_ZipListProcessBesideUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Every entry taken out into a folder as a whole process (kv3_bench_zip
// extract: each entry inflated, CRC-checked and written) beside a whole
// unzip -o -q -d of the same zip into another, each started afresh and turn
// about with no untimed run before, each folder removed before its run
// outside the timing; the two folders are compared file by file after the
// first pair. The iteration's time is ours.
void BM_ZipExtractProcessBesideUnzip(benchmark::State& state) {
    const fs::path& path = bench_zip();
    if (path.empty()) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    const fs::path mine = kv3test::bench_dir() / "zip-extracted-ours";
    const fs::path theirs_dir = kv3test::bench_dir() / "zip-extracted-unzip";
    const kv3bench::Side ours{
        [&] { fs::remove_all(mine); },
        [&] {
            return kv3bench::succeeds({KV3_BENCH_ZIP, "extract", path.string(), mine.string()});
        },
        "kv3_bench_zip extract failed"};
    const kv3bench::Side theirs{
        [&] { fs::remove_all(theirs_dir); },
        [&] {
            return kv3bench::succeeds({"unzip", "-o", "-q", "-d", theirs_dir.string(), path.string()});
        },
        "unzip -o -q -d failed"};
    const auto agree = kv3bench::after_first_pair([&] {
        if (same_trees(mine, theirs_dir)) return true;
        state.SkipWithError("the entries taken out differ from unzip's");
        return false;
    });
    const kv3bench::RemovedAtEnd written{{mine, theirs_dir}};
    double ours_seconds = 0, theirs_seconds = 0;
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds, agree)) return;
    kv3bench::report_ratio(state, "unzip_extract_process", "unzip_extract_ms", ours_seconds, theirs_seconds,
                           "ratio = the extracting process / unzip -o -q -d, " + path.string());
}
BENCHMARK(BM_ZipExtractProcessBesideUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
