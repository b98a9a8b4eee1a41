// Exporting a mod of 2,000 files and about 50 MB as one checked zip beside a
// plain libarchive zip of the same files (the ratio is what the checksums,
// the folder check and the entry bookkeeping cost), and comparing a modded
// copy of the game of 2,000 files with the install beside reading both trees
// once.

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/mods/add/import_staging.h"
#include "korv3/mods/add/install_compare.h"
#include "korv3/mods/export/mod_export.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;

// About `size` bytes of words and some noise from a fixed seed.
std::string file_bytes(std::mt19937& rng, std::size_t size) {
    static const char* words[] = {"mech ", "armor ", "heat ", "laser ", "missile ", "jump ", "torso ", "\n"};
    std::string out;
    out.reserve(size);
    const std::size_t noise = std::min<std::size_t>(8192, size / 2);
    while (out.size() < size - noise) out += words[rng() % 8];
    while (out.size() < size) out += static_cast<char>(rng());
    return out;
}

// The files under `root`: a mod (with mod.txt) or a copy of the game.
void make_tree(const fs::path& root, bool game) {
    std::mt19937 rng(4242);
    if (game) {
        kv3test::write_file_once(root / "korv3.exe", "MZ");
    } else {
        kv3test::write_file_once(root / "mod.txt", "name=Big Mod\n");
    }
    for (int i = 0; i < kFiles; ++i) {
        // A mod's files of 25 KiB: the export's cost per byte is the deflate's,
        // so a quarter of the old 100 KiB keeps the ratio and saves seconds.
        const std::string bytes = file_bytes(rng, game ? 4096 : 25 << 10);
        char name[64];
        std::snprintf(name, sizeof name, "qbd/part%02d/entry%04d.qrd", i / 100, i);
        kv3test::write_file_once(root / name, bytes);
    }
}

const fs::path& export_mod() {
    static const fs::path p = [] {
        const fs::path dir = kv3test::bench_dir() / "export-mod-25k";
        make_tree(dir, false);
        return dir;
    }();
    return p;
}

void BM_PlainZip(benchmark::State& state) {
    kv3test::TempDir out;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(export_mod()))
        if (e.is_regular_file()) files.push_back(e.path());
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "compression", "deflate");
        archive_write_open_filename(a, (out.path() / "plain.zip").string().c_str());
        for (const fs::path& f : files) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, f.lexically_relative(export_mod()).string().c_str());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, static_cast<la_int64_t>(fs::file_size(f)));
            archive_write_header(a, e);
            std::FILE* in = std::fopen(f.string().c_str(), "rb");
            std::size_t n;
            while (in && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
                archive_write_data(a, buffer.data(), n);
            if (in) std::fclose(in);
            archive_entry_free(e);
        }
        archive_write_close(a);
        archive_write_free(a);
    }
}
KV3_BASELINE(BM_ModExport, BM_PlainZip)->Unit(benchmark::kMillisecond);

void BM_ModExport(benchmark::State& state) {
    kv3test::TempDir out;
    for (auto _ : state) {
        const korv3::ModExportResult r =
            korv3::mod_export(export_mod().string(), (out.path() / "mod.zip").string(), "", false);
        if (!r.ok) state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_ModExport)->Unit(benchmark::kMillisecond);

struct Trees {
    fs::path copy, install;
};

const Trees& trees() {
    static const Trees t = [] {
        const fs::path dir = kv3test::bench_dir() / "compare-copy";
        make_tree(dir / "copy", true);
        make_tree(dir / "install", true);
        return Trees{dir / "copy", dir / "install"};
    }();
    return t;
}

void BM_ReadBothTrees(benchmark::State& state) {
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const fs::path& root : {trees().copy, trees().install})
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                if (!e.is_regular_file()) continue;
                std::FILE* in = std::fopen(e.path().string().c_str(), "rb");
                std::size_t n;
                while (in && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) total += n;
                if (in) std::fclose(in);
            }
        benchmark::DoNotOptimize(total);
    }
}
KV3_BASELINE(BM_CompareWithInstall, BM_ReadBothTrees)->Unit(benchmark::kMillisecond);

void BM_CompareWithInstall(benchmark::State& state) {
    kv3test::TempDir write;
    for (auto _ : state) {
        korv3::InstallCompare v = korv3::compare_with_install(write.path().string(), trees().copy.string(),
                                                              trees().install.string(), {});
        benchmark::DoNotOptimize(v.same_count);
        korv3::discard_import_staging(v);
    }
}
BENCHMARK(BM_CompareWithInstall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
