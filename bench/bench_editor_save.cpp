// The editor's saves: an AI net file of 500 nodes rewritten with 10 edits
// (korv3::write_net_file) beside the same rewrite done the plain way (the top
// list walked entry by entry, each untouched entry copied, each changed node
// encoded anew) and beside a copy of its bytes; and Save Changes of one entry
// into a 20 MB reader.qbd (korv3::editor_save_changes: read, rebuild, write
// through ".saving", keep ".bak") beside the same steps done plainly (the file
// read whole, written whole through ".saving", the old one renamed to ".bak")
// and beside the system's copy of the file. Each pair is read as a ratio.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/node_skip.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/net_writer.h"
#include "korv3/editor_save/save_changes.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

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

void put_word(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_decimal(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    put_word(out, 2);
    put_word(out, b);
}
void put_text(std::vector<std::uint8_t>& out, const std::string& t) {
    put_word(out, 3);
    put_word(out, static_cast<std::uint32_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
}

// The rewrite the plain way: the two list heads copied, then each entry's name
// and value found with the reader's node walker; a value whose name is edited
// is written anew (its kind, place, links and name), any other copied.
void BM_PlainNetRewrite(benchmark::State& state) {
    const NetFixture& f = net_fixture();
    const std::uint8_t* bytes = f.file.data();
    const std::size_t size = f.file.size();
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        out.reserve(size + 1024);
        out.insert(out.end(), bytes, bytes + 16);
        std::size_t at = 16;
        bool ok = true;
        while (ok && at < size) {
            const std::optional<std::size_t> name_end = qrdr::skip_reader_node(bytes, size, at, 2);
            const std::optional<std::size_t> value_end =
                name_end ? qrdr::skip_reader_node(bytes, size, *name_end, 2) : std::nullopt;
            if (!value_end) {
                ok = false;
                break;
            }
            const std::string name(reinterpret_cast<const char*>(bytes + at + 8), *name_end - at - 8);
            out.insert(out.end(), bytes + at, bytes + *name_end);
            const korv3::ai::NodeRecord* edit = nullptr;
            for (const korv3::NetEdit& e : f.edits)
                if (e.first == name) edit = e.second;
            if (edit == nullptr) {
                out.insert(out.end(), bytes + *name_end, bytes + *value_end);
            } else {
                std::vector<std::uint8_t> node;
                put_word(node, 1);
                put_word(node, static_cast<std::uint32_t>(edit->kind));
                put_word(node, 4);
                put_word(node, 4);
                put_decimal(node, edit->x);
                put_decimal(node, edit->y);
                put_decimal(node, edit->z);
                put_word(node, 4);
                put_word(node, static_cast<std::uint32_t>(edit->links.size() + 1));
                for (const std::int32_t link : edit->links) {
                    put_word(node, 1);
                    put_word(node, static_cast<std::uint32_t>(link));
                }
                put_text(node, "name");
                put_word(node, 4);
                put_word(node, 2);
                put_text(node, edit->display_name.value_or(""));
                put_word(out, 4);
                put_word(out, 5);
                out.insert(out.end(), node.begin(), node.end());
            }
            at = *value_end;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
KV3_BASELINE(BM_WriteNetFile500NodesWith10Edits, BM_PlainNetRewrite);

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

// Save Changes' file steps the plain way: the archive read whole with fread,
// written whole with fwrite to ".saving", the old one renamed to ".bak" and
// the new one into its place, then the old name given back for the next run.
void BM_PlainReadWriteAndRenames(benchmark::State& state) {
    const SaveFixture& f = save_fixture();
    const fs::path copy = f.root / "plain" / "reader.qbd";
    fs::create_directories(copy.parent_path());
    fs::copy_file(f.archive, copy, fs::copy_options::overwrite_existing);
    const fs::path saving = copy.string() + ".saving";
    const fs::path bak = copy.string() + ".bak";
    std::vector<char> bytes;
    for (auto _ : state) {
        std::FILE* in = std::fopen(copy.string().c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("the archive does not open");
            break;
        }
        bytes.resize(static_cast<std::size_t>(fs::file_size(copy)));
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        std::FILE* out = std::fopen(saving.string().c_str(), "wb");
        const bool written = out != nullptr && got == bytes.size() &&
                             std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out != nullptr) std::fclose(out);
        if (!written) {
            state.SkipWithError("the copy cannot be written");
            break;
        }
        fs::rename(copy, bak);
        fs::rename(saving, copy);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(f.archive)));
}
KV3_BASELINE(BM_SaveChangesInto20MBArchive, BM_PlainReadWriteAndRenames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
