// The editor's saves: an AI net file of 500 nodes rewritten with 10 edits
// (korv3::write_net_file) beside a plain copy of its bytes, and Save Changes
// of one entry into a 20 MB reader.qbd (korv3::editor_save_changes: read,
// rebuild, write through ".saving", keep ".bak") beside a plain copy of the
// file. Each pair is read as a ratio.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/mods/campaigns.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/net_writer.h"
#include "korv3/editor_save/save_changes.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;

constexpr int kNodes = 500;
constexpr int kEdits = 10;

std::string node_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "node_%02d", i);
    return name;
}

struct NetFixture {
    std::vector<std::uint8_t> file;
    std::vector<korv3::ai::NodeRecord> records;
    std::vector<korv3::NetEdit> edits;
    NetFixture() {
        std::vector<Item> top{text("version"), list({whole(106)}), text("name"), list({text("net_01")})};
        for (int i = 0; i < kNodes; ++i) {
            top.push_back(text(node_name(i)));
            top.push_back(list({whole(12), list({decimal(static_cast<float>(i)), decimal(0), decimal(5)}),
                                list({whole((i + 1) % kNodes)}), text("speed"), list({whole(1), decimal(2)}),
                                text("name"), list({text("post " + std::to_string(i))})}));
        }
        const std::string bytes = encode(list({list(std::move(top))}));
        file.assign(bytes.begin(), bytes.end());
        records.resize(kEdits);
        for (int k = 0; k < kEdits; ++k) {
            records[static_cast<std::size_t>(k)].x = static_cast<float>(k);
            records[static_cast<std::size_t>(k)].links = {k, k + 1};
            records[static_cast<std::size_t>(k)].display_name = "moved";
        }
        for (int k = 0; k < kEdits; ++k)
            edits.emplace_back(node_name(k * 50), &records[static_cast<std::size_t>(k)]);
    }
};

const NetFixture& net_fixture() {
    static const NetFixture f;
    return f;
}

void BM_WriteNetFile500NodesWith10Edits(benchmark::State& state) {
    const NetFixture& f = net_fixture();
    for (auto _ : state) {
        std::vector<std::uint8_t> out = korv3::write_net_file(f.file, nullptr, f.edits);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.file.size()));
}
BENCHMARK(BM_WriteNetFile500NodesWith10Edits);

void BM_PlainCopyOfTheNetBytes(benchmark::State& state) {
    const NetFixture& f = net_fixture();
    for (auto _ : state) {
        std::vector<std::uint8_t> out(f.file.begin(), f.file.end());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.file.size()));
}
KV3_BASELINE(BM_WriteNetFile500NodesWith10Edits, BM_PlainCopyOfTheNetBytes);

// A write folder whose copy folder the editor made, over a game folder with
// a reader.qbd of 200 entries of 100 kB.
struct SaveFixture {
    fs::path root = kv3test::bench_dir() / "editor_save";
    fs::path archive = root / "game" / "qbd" / "reader.qbd";
    std::vector<std::uint8_t> entry = std::vector<std::uint8_t>(100000, 'w');
    SaveFixture() {
        fs::remove_all(root);
        std::vector<kv3test::QbdRow> rows;
        for (int i = 0; i < 200; ++i)
            rows.push_back({"entry_" + std::to_string(i) + ".qrd", std::string(100000, 'e')});
        rows.push_back({"weapons.qrd", "old"});
        kv3test::write_file(archive, kv3test::build_qbd(rows));
        kv3test::write_file(root / "user" / "mods" / "copy" / "kv3-editor.txt", "x");
        korv3::Mounts m;
        m.write_folder = (root / "user").string();
        m.folders = {(root / "game").string()};
        korv3::set_mount_list(m);
        korv3::editor_save_name() = "copy";
        korv3::current_campaign() = "copy";
    }
};

const SaveFixture& save_fixture() {
    static const SaveFixture f;
    return f;
}

void BM_SaveChangesInto20MBArchive(benchmark::State& state) {
    const SaveFixture& f = save_fixture();
    for (auto _ : state) {
        korv3::SaveResult r = korv3::editor_save_changes("qbd\\reader.qbd", "weapons.qrd", f.entry, false);
        if (!r.ok) state.SkipWithError(r.reason.c_str());
        benchmark::DoNotOptimize(r.ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(f.archive)));
}
BENCHMARK(BM_SaveChangesInto20MBArchive)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfThe20MBFile(benchmark::State& state) {
    const SaveFixture& f = save_fixture();
    const fs::path to = f.root / "plain_copy.qbd";
    for (auto _ : state) {
        fs::copy_file(f.archive, to, fs::copy_options::overwrite_existing);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(f.archive)));
}
KV3_BASELINE(BM_SaveChangesInto20MBArchive, BM_PlainCopyOfThe20MBFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
