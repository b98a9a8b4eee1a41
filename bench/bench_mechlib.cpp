// Reading a mech library model tree of 20,000 polygons (20 nodes of 1,000
// triangles each) with every count and index bounded, against the same tree
// read the plain way (the entry read whole, each node and model set up in
// standard containers, two lists allocated per polygon, every count and index
// held against what is there) and against reading the entry's bytes straight
// through with fread, the least any reader does.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qarchive/archive.h"
#include "draxel/qclass/list.h"
#include "draxel/qmodel/model.h"
#include "korv3/mech/mechlib.h"
#include "testing/testing.h"

namespace {

// Writes a synthetic model tree into a library archive once, then times three ways of getting it
// back: the library's own reader, a bare read of the entry's bytes, and a plain parse into
// standard containers. All three take the same path from one cached fixture, and the two plain
// ways share one function for the bytes. The writer and the plain parser agree on a fixed layout,
// so a change to the sizes or offsets in one has to be made in the other. Both sides walk the root
// first, then its children in order.
constexpr int kNodes = 20;
constexpr int kTriangles = 1000;

// Appends the low byte first whatever the host's byte order: 1000 (0x3E8) becomes E8 03 00 00.
void u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
// Copies the float's bits into an integer, so the value is stored exactly and in the same byte
// order as the whole numbers.
void f32(std::string& out, float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    u32(out, b);
}

// A root whose children each carry one model of kTriangles triangles.
std::string tree_entry() {
    std::string out;
    for (int n = 0; n <= kNodes; ++n) {
        // The zero fill also ends the name, which the plain parser looks for in the first 52 bytes
        // only.
        std::string head(208, '\0');
        const std::string name = n == 0 ? "mech_bench.flt" : "part" + std::to_string(n);
        std::memcpy(head.data(), name.data(), name.size());
        auto word = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                head[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        };
        word(52, 5);
        // The parser takes a non-zero word at 60 to mean that a model follows. The root has none,
        // and its word at 92 gives its 20 children instead.
        word(60, n == 0 ? 0 : 1);
        word(92, n == 0 ? kNodes : 0);
        out += head;
        u32(out, 0x11);
        // From here to the end of the matrices come 1 + 7 + 3 + 24 = 35 floats. With the word
        // before them that is 144 bytes, so each node takes 352 bytes before any model.
        f32(out, 1.0f);
        for (int i = 0; i < 7; ++i) f32(out, 0.0f);
        for (int i = 0; i < 3; ++i) f32(out, 1.0f);
        for (int m = 0; m < 2; ++m)
            for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) f32(out, f);
        if (n == 0) continue;
        // A strip of triangles needs two more points than it has triangles: the last one, t = 999,
        // uses points 999, 1000 and 1001, the last of the 1,002.
        const int vertices = kTriangles + 2;
        std::string model(92, '\0');
        for (int i = 0; i < 4; ++i) {
            model[16 + static_cast<std::size_t>(i)] = static_cast<char>(kTriangles >> (8 * i));
            model[20 + static_cast<std::size_t>(i)] = static_cast<char>(vertices >> (8 * i));
        }
        out += model;
        for (int v = 0; v < vertices; ++v) {
            // The three remainders together repeat only after 7 * 11 * 13 = 1,001 points, so only
            // the last point falls on an earlier one, the first.
            f32(out, static_cast<float>(v % 7));
            f32(out, static_cast<float>(v % 11));
            f32(out, static_cast<float>(v % 13));
        }
        for (int t = 0; t < kTriangles; ++t) {
            // Each polygon record is 36 bytes: the corner count and eight zero words. The index
            // lists follow after all the records, not beside each one.
            u32(out, 3);
            for (int w = 1; w < 9; ++w) u32(out, 0);
        }
        for (int t = 0; t < kTriangles; ++t) {
            u32(out, static_cast<std::uint32_t>(t));
            u32(out, static_cast<std::uint32_t>(t + 1));
            u32(out, static_cast<std::uint32_t>(t + 2));
        }
    }
    return out;
}

const std::string& library_path() {
    // Declared before the path, so the folder exists when the archive is written and stays until
    // the program ends.
    static kv3test::TempDir dir;
    static const std::string path = [] {
        const std::string p = (dir.path() / "mechlib.qbd").string();
        std::string version, format, materials;
        u32(version, 27);
        u32(format, 1);
        u32(materials, 1);
        materials.append(40, '\0');
        const std::string tree = tree_entry();
        qutl::Archive a{};
        a.init();
        a.create(p.c_str());
        a.add_entry("version", version.data(), 4);
        a.add_entry("format", format.data(), 4);
        a.add_entry("materials", materials.data(), static_cast<std::uint32_t>(materials.size()));
        // The entry carries the same name as the tree's root node, and both readers look it up by
        // that name.
        a.add_entry("mech_bench.flt", tree.data(), static_cast<std::uint32_t>(tree.size()));
        a.close();
        a.destroy();
        return p;
    }();
    return path;
}

void BM_MechlibModel(benchmark::State& state) {
    const std::string& path = library_path();
    qcls::scene_reset();
    qmod::models_reset();
    for (auto _ : state) {
        // Opening and closing are inside the timed loop, as they are in the plain reads, so no
        // round gains from a library left open by the last.
        if (!korv3::mechlib_open_path(path.c_str())) state.SkipWithError("the library does not open");
        benchmark::DoNotOptimize(korv3::mechlib_model(*korv3::mechlib(), "mech_bench.flt"));
        korv3::mechlib_close();
    }
}
BENCHMARK(BM_MechlibModel)->Unit(benchmark::kMillisecond);

// The model's bytes read out of the library, as both plain references read them:
// the archive opened, the entry found and read whole, the archive closed.
bool read_model_bytes(const std::string& path, std::string& buffer) {
    qutl::Archive a{};
    a.init();
    a.open(path.c_str());
    const std::int32_t i = a.find_entry("mech_bench.flt");
    std::uint32_t size = 0;
    std::FILE* f = a.seek_entry(i, &size);
    // The caller keeps the buffer between rounds, so after the first one this resize finds the
    // room already there.
    buffer.resize(size);
    const bool read = std::fread(buffer.data(), 1, size, f) == size;
    a.destroy();
    return read;
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = library_path();
    std::string buffer;
    for (auto _ : state) benchmark::DoNotOptimize(read_model_bytes(path, buffer));
}
KV3_BASELINE(BM_MechlibModel, BM_PlainRead)->Unit(benchmark::kMillisecond);

// The tree the plain way, from the same bytes: each node's name and matrices,
// each model's points in one vector, each polygon's word list and index list
// a vector of its own, every count and index bounded.
struct PlainPolygon {
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> indices;
};
struct PlainNode {
    std::string name;
    std::vector<float> frame;
    std::vector<float> points;
    std::vector<PlainPolygon> polygons;
};

std::uint32_t word_at(const std::string& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void BM_PlainTreeRead(benchmark::State& state) {
    const std::string& path = library_path();
    std::string buffer;
    for (auto _ : state) {
        const bool read = read_model_bytes(path, buffer);
        std::vector<PlainNode> nodes;
        std::size_t at = 0;
        bool ok = read;
        for (int n = 0; ok && n <= kNodes; ++n) {
            // One check covers the 208-byte head, the word after it and the 35 floats (4 + 140 =
            // 144), so the reads up to the model need no more.
            if (at + 208 + 144 > buffer.size()) {
                ok = false;
                break;
            }
            // This reference holds only for the current round of the loop, since the next
            // emplace_back may move the nodes.
            PlainNode& node = nodes.emplace_back();
            node.name.assign(buffer.data() + at, strnlen(buffer.data() + at, 52));
            const bool has_model = word_at(buffer, at + 60) != 0;
            at += 208 + 4;
            node.frame.resize(35);
            std::memcpy(node.frame.data(), buffer.data() + at, 35 * 4);
            at += 35 * 4;
            if (!has_model) continue;
            if (at + 92 > buffer.size()) {
                ok = false;
                break;
            }
            const std::uint32_t polygons = word_at(buffer, at + 16);
            const std::uint32_t points = word_at(buffer, at + 20);
            at += 92;
            // Dividing what is left, rather than multiplying the count, cannot overflow on a huge
            // count; the checks before keep at within the buffer, so the subtraction cannot wrap.
            if ((buffer.size() - at) / 12 < points) {
                ok = false;
                break;
            }
            node.points.resize(3 * static_cast<std::size_t>(points));
            std::memcpy(node.points.data(), buffer.data() + at, 12 * static_cast<std::size_t>(points));
            at += 12 * static_cast<std::size_t>(points);
            // 48 is the 36-byte record plus 12 bytes of indices, so this one check bounds both
            // loops below. The last model has exactly 48,000 bytes left, which allows its 1,000
            // polygons.
            if ((buffer.size() - at) / 48 < polygons) {
                ok = false;
                break;
            }
            node.polygons.resize(polygons);
            for (PlainPolygon& p : node.polygons) {
                const std::uint32_t corners = word_at(buffer, at);
                // A wrong corner count only marks the tree as bad. Both loops still step by fixed
                // sizes already checked, and the node loop then stops on ok.
                if (corners != 3) ok = false;
                p.words.resize(8);
                std::memcpy(p.words.data(), buffer.data() + at + 4, 32);
                at += 36;
            }
            for (PlainPolygon& p : node.polygons) {
                p.indices.resize(3);
                std::memcpy(p.indices.data(), buffer.data() + at, 12);
                for (const std::uint32_t index : p.indices) ok &= index < points;
                at += 12;
            }
        }
        // The count of 21 nodes, the root and 20 children, is checked too, so a tree cut short is
        // never timed as a full one.
        if (!ok || nodes.size() != kNodes + 1) {
            state.SkipWithError("the plain read does not read the tree");
            break;
        }
        benchmark::DoNotOptimize(nodes.data());
    }
}
KV3_BASELINE(BM_MechlibModel, BM_PlainTreeRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
