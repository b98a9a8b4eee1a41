// Loading reader entries by name from a .qbd archive, as the game loads its
// data, against reading the same file straight through with fread, and against
// the like-for-like floor: the same file read whole and every entry's encoded
// structure walked, in the same order, with no nodes built.
//
// The archive (about 50 MB: 4000 entries of nested lists, numbers and texts)
// is made from a fixed seed on the first run. With KV3_BENCH_DIR set it is made
// in that folder and kept (see README.md).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/plain_read.h"
#include "bench/process.h"
#include "bench/qbd_names.h"
#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 4000;
constexpr int kRecordsPerEntry = 50;

std::string entry_name(int i) {
    return kv3bench::qbd_entry_name(i);
}

// A fixed pseudo-random sequence, so that every run reads the same bytes.
struct Sequence {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
    std::string word(std::size_t min, std::size_t max) {
        std::string w(min + below(static_cast<std::uint32_t>(max - min + 1)), 'a');
        for (char& c : w) c = static_cast<char>('a' + below(26));
        return w;
    }
};

// One entry: a list of records, each a list of keys and values with a
// position vector, numbers, a list of flags and a text of some length.
std::string make_entry(Sequence& seq) {
    using namespace kv3test::qrd;
    std::vector<Item> records;
    for (int r = 0; r < kRecordsPerEntry; ++r) {
        std::vector<Item> flags;
        for (std::uint32_t f = 0, n = 2 + seq.below(6); f < n; ++f)
            flags.push_back(whole(static_cast<std::int32_t>(seq.below(1000))));
        records.push_back(list({
            text("name"),
            text(seq.word(4, 12)),
            text("pos"),
            list({decimal(static_cast<float>(seq.below(100000)) / 8.0f),
                  decimal(static_cast<float>(seq.below(100000)) / 8.0f),
                  decimal(static_cast<float>(seq.below(100000)) / 8.0f)}),
            text("armor"),
            whole(static_cast<std::int32_t>(seq.below(500))),
            text("speed"),
            decimal(static_cast<float>(seq.below(1000)) / 16.0f),
            text("flags"),
            list(std::move(flags)),
            text("desc"),
            text(seq.word(20, 80)),
        }));
    }
    return encode(list(std::move(records)));
}

// The archive's path, made on the first use.
const fs::path& bench_qbd() {
    static const fs::path path = [] {
        const fs::path file = kv3test::bench_dir() / "qbd-4000-entries.qbd";
        if (fs::exists(file)) return file;
        Sequence seq;
        std::vector<kv3test::QbdRow> rows;
        rows.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) rows.push_back({entry_name(i), make_entry(seq)});
        kv3test::write_file(file, kv3test::build_qbd(rows));
        return file;
    }();
    return path;
}

void BM_QbdLoadEntries(benchmark::State& state) {
    const fs::path& path = bench_qbd();
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i) names.push_back(entry_name(i));

    qrdr::archives_reset();
    if (!qrdr::archive_open(path.string().c_str(), false)) {
        state.SkipWithError("the archive does not open");
        qrdr::archives_end();
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            qrdr::Node* node = qrdr::load_entry(name.c_str());
            if (node == nullptr) state.SkipWithError("an entry is missing");
            benchmark::DoNotOptimize(node);
            qrdr::free_node(node);
        }
    }
    qrdr::archives_end();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_QbdFread(benchmark::State& state) {
    kv3bench::read_file_through(state, bench_qbd(), 1 << 20);
}

// The file read whole in 1 MiB blocks, as the fread reference reads it, then
// each entry's nodes walked from their bytes in the order BM_QbdLoadEntries
// loads them: what loading costs before any node is built or freed.
void BM_QbdWalkEntries(benchmark::State& state) {
    const fs::path& path = bench_qbd();
    struct Span {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Span> spans;
    {
        qutl::Archive archive;
        archive.init();
        if (!archive.open(path.string().c_str())) {
            state.SkipWithError("the archive does not open");
            archive.destroy();
            return;
        }
        for (int i = 0; i < kEntries; ++i) {
            const std::int32_t at = archive.find_entry(entry_name(i).c_str());
            if (at < 0) {
                state.SkipWithError("an entry is missing");
                break;
            }
            spans.push_back({static_cast<std::size_t>(archive.index[at].offset), archive.index[at].size});
        }
        archive.destroy();
    }
    const std::size_t file_size = static_cast<std::size_t>(fs::file_size(path));
    std::vector<std::uint8_t> bytes(file_size);
    constexpr std::size_t kBlock = 1 << 20;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.string().c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("the file does not open");
            break;
        }
        std::size_t held = 0;
        while (held < file_size) {
            const std::size_t got =
                std::fread(bytes.data() + held, 1, std::min(kBlock, file_size - held), file);
            if (got == 0) break;
            held += got;
        }
        std::fclose(file);
        for (const Span& span : spans) {
            const auto end =
                qrdr::skip_reader_node(bytes.data(), std::min(held, span.offset + span.size), span.offset, 0);
            if (!end) state.SkipWithError("an entry does not walk");
            benchmark::DoNotOptimize(end);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file_size));
}

BENCHMARK(BM_QbdLoadEntries)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_QbdLoadEntries, BM_QbdWalkEntries)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_QbdLoadEntries, BM_QbdFread)->Unit(benchmark::kMillisecond);

// The loads as a whole process (kv3_bench_qbd: the archive opened, every
// entry loaded by name and freed, as BM_QbdLoadEntries does) beside a whole
// cat of the same file into /dev/null, each started afresh and turn about with
// no untimed run before. The iteration's time is ours.
void BM_QbdProcessBesideCat(benchmark::State& state) {
    const std::string path = bench_qbd().string();
    const kv3bench::Side ours{{},
                              [&] {
                                  return kv3bench::succeeds({KV3_BENCH_QBD, path, std::to_string(kEntries)});
                              },
                              "kv3_bench_qbd did not load every entry"};
    const kv3bench::Side theirs{{}, [&] { return kv3bench::succeeds({"cat", path}); }, "cat failed"};
    double ours_seconds = 0, theirs_seconds = 0;
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds)) return;
    kv3bench::report_ratio(state, "cat_process", "cat_ms", ours_seconds, theirs_seconds,
                           "ratio = the loads as a process / cat of the archive, " + path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_QbdProcessBesideCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
