// The source scanner over a ~200 MB zip that holds a disc image whose marking
// file lies after a large file (so the look reads the whole image stream),
// beside a plain libarchive read of every entry of the same zip. Then the
// look a player asks for at a folder (kv3 --setup --look D) as a whole process
// beside a whole find D -printf '%s %p\n' over the same 100 or 10,000 files.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/process.h"
#include "testing/testing.h"
#include "tolvek/sources/scan_source.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFillerSectors = 150000;  // 293 MiB, about 200 MB zipped
constexpr std::size_t kSector = 2048;

// Builds a minimal ISO 9660 image by hand and streams it into a zip: 19 sectors of head, the
// filler from sector 19, then one sector of tail. A zip already there is reused on its name alone,
// so delete it after changing the layout.
fs::path make_zip() {
    const fs::path path = kv3test::bench_dir() / "bench-scan-source.zip";
    if (fs::exists(path)) return path;
    // ISO 9660 stores these numbers twice, little-endian and then big-endian: 2048 becomes 00 08
    // 00 00 00 00 08 00.
    auto both32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = s[at + 7 - i] = static_cast<char>(v >> (8 * i));
    };
    const std::string header = "id:kv3:1.0:10";
    std::string head(19 * kSector, '\0');
    // Sector 16 holds the primary volume descriptor: type 1, then the standard's identifier.
    head[16 * kSector] = 1;
    head.replace(16 * kSector + 1, 5, "CD001");
    head.replace(16 * kSector + 40, 32, std::string(32, ' '));
    auto record = [&](std::size_t at, std::uint32_t extent, std::uint32_t size, bool dir,
                      const std::string& id) {
        // 33 fixed bytes plus the name, rounded up to an even length: the 11 characters of
        // DATA1.HDR;1 give 44, the 12 of FILLER.DAT;1 give 46. The caller adds the result to find
        // the next record's place.
        const std::size_t len = (33 + id.size() + 1) & ~std::size_t{1};
        head[at] = static_cast<char>(len);
        both32(head, at + 2, extent);
        both32(head, at + 10, size);
        head[at + 25] = dir ? 2 : 0;
        head[at + 32] = static_cast<char>(id.size());
        head.replace(at + 33, id.size(), id);
        return len;
    };
    // The root directory's own record sits inside the descriptor and points at sector 18, where
    // the listing is.
    record(16 * kSector + 156, 18, kSector, true, std::string(1, '\0'));
    std::size_t at = 18 * kSector;
    // The names of one byte, 0 and 1, stand for the directory itself and its parent; the root is
    // its own parent, so both point at sector 18.
    at += record(at, 18, kSector, true, std::string(1, '\0'));
    at += record(at, 18, kSector, true, std::string(1, '\1'));
    // The marking file is listed first but its data lies at sector 19 + 150000 = 150019, behind
    // the filler. Its recorded size is the 13 bytes of the header text, not the padded sector.
    at += record(at, 19 + kFillerSectors, static_cast<std::uint32_t>(header.size()), false, "DATA1.HDR;1");
    record(at, 19, kFillerSectors * kSector, false, "FILLER.DAT;1");
    std::string tail(kSector, '\0');
    tail.replace(0, header.size(), header);
    // (19 + 150000 + 1) * 2048 = 307,240,960 bytes. The entry declares this size before any data,
    // so the head, filler and tail written below must add up to it.
    const std::int64_t image_size =
        static_cast<std::int64_t>(head.size() + std::uint64_t{kFillerSectors} * kSector + tail.size());

    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression-level=1");
    archive_write_open_filename(a, path.c_str());
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "disc/game.iso");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, image_size);
    archive_write_header(a, e);
    archive_write_data(a, head.data(), head.size());
    // The fixed seed gives the same noise whenever the zip is built.
    std::mt19937 rng(5);
    std::string block(1 << 20, '\0');
    for (std::uint64_t left = std::uint64_t{kFillerSectors} * kSector; left > 0;) {
        // Half noise, half text: a zip of it is neither trivial nor incompressible.
        for (std::size_t i = 0; i < block.size(); i += 2) block[i] = static_cast<char>(rng());
        // The filler is no whole number of blocks: after 292 of 1 MiB the last write is 1,015,808
        // bytes, which brings left to exactly 0 and not below it.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        archive_write_data(a, block.data(), n);
        left -= n;
    }
    archive_write_data(a, tail.data(), tail.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

void BM_ScanSource(benchmark::State& state) {
    const fs::path zip = make_zip();
    tolvek::SourceRules rules;
    rules.rules.push_back(
        {tolvek::SourceRule::disc, "data1.hdr", 1 << 20, [](const std::vector<std::uint8_t>&) {
             // The identity is fixed and the bytes are ignored, so no parsing of the header text
             // enters the timing.
             return tolvek::Identity{"kv3", "1.0", 10, ""};
         }});
    for (auto _ : state) {
        const tolvek::Found found = tolvek::scan_source(zip.string(), rules, {});
        // A scan that gave up early would look fast, so a result of any other kind is reported as
        // an error.
        if (found.kind != tolvek::Found::disc_files) state.SkipWithError("the image was not found");
        benchmark::DoNotOptimize(found.kind);
    }
    // This counts the zip's compressed size, not the 293 MiB unpacked; the plain read counts the
    // same, so the two rates compare.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(zip)));
}
BENCHMARK(BM_ScanSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLibarchiveRead(benchmark::State& state) {
    const fs::path zip = make_zip();
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        archive* a = archive_read_new();
        archive_read_support_format_all(a);
        archive_read_support_filter_all(a);
        archive_read_open_filename(a, zip.c_str(), 65536);
        archive_entry* e = nullptr;
        std::uint64_t total = 0;
        // The data is unpacked 64 KiB at a time and dropped; archive_read_data returns 0 at the
        // end of an entry, which moves on to the next header.
        while (archive_read_next_header(a, &e) == ARCHIVE_OK)
            for (la_ssize_t n; (n = archive_read_data(a, buffer.data(), buffer.size())) > 0;)
                total += static_cast<std::uint64_t>(n);
        archive_read_free(a);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(zip)));
}
KV3_BASELINE(BM_ScanSource, BM_PlainLibarchiveRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A folder of `files` small files, a hundred to a folder, written once.
fs::path file_folder(std::int64_t files) {
    const fs::path root = kv3test::bench_dir() / ("look-" + std::to_string(files));
    // The marker is written last, so a tree left half made by an interrupted run lacks it and is
    // removed and built again.
    if (fs::exists(root / "done")) return root;
    fs::remove_all(root);
    for (std::int64_t i = 0; i < files; ++i) {
        // File 257 becomes d2/f57.dat and holds 58 bytes; sizes run from 1 to 100. The folder is
        // created at the first file of its hundred.
        const fs::path folder = root / ("d" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folder);
        kv3test::write_file(folder / ("f" + std::to_string(i % 100) + ".dat"), std::string(i % 100 + 1, 'x'));
    }
    kv3test::write_file(root / "done", "");
    return root;
}

// Each started afresh and turn about; the look finds no game there and ends
// with 2 after its last line, as it does for a folder the player picked wrongly.
void BM_FolderLookProcessBesideFind(benchmark::State& state) {
    const fs::path folder = file_folder(state.range(0));
    // The settings folder lies beside the tree, not inside it, so it adds nothing to what either
    // side walks.
    const fs::path write_dir = kv3test::bench_dir() / "look-settings";
    const kv3bench::Environment env({kv3bench::kNoCatalog});
    const std::vector<std::string> look = {KV3_BINARY, "--write-dir", write_dir.string(),
                                           "--setup",  "--look",      folder.string()};
    const kv3bench::Side ours{
        {},
        [&] {
            // Both 0 and 2 count as a finished look; any other exit code fails the side.
            const int code = kv3bench::run_process(look, kv3bench::Output::discard, env.pointers()).code;
            return code == 0 || code == 2;
        },
        "kv3 --setup --look failed"};
    const kv3bench::Side theirs{
        {},
        [&] {
            return kv3bench::succeeds({"find", folder.string(), "-printf", "%s %p\n"});
        },
        "find failed"};
    double ours_seconds = 0, theirs_seconds = 0;
    // Without a complete set of runs there are no times to divide, so no ratio is reported.
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds)) return;
    kv3bench::report_ratio(
        state, "find_process", "find_ms", ours_seconds, theirs_seconds,
        "ratio = kv3 --setup --look / find -printf over " + std::to_string(state.range(0)) + " files");
}
// The two sizes are 1 and 100 subfolders of a hundred files, each measured over a fixed 15
// iterations.
BENCHMARK(BM_FolderLookProcessBesideFind)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
