// Reading a mech library model tree of 20,000 polygons (20 nodes of 1,000
// triangles each) with every count and index bounded, against reading the
// same entry's bytes straight through with fread. The ratio of the two is the
// cost of the reader's checks and the node and model set-up.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qarchive/archive.h"
#include "draxel/qclass/list.h"
#include "draxel/qmodel/model.h"
#include "korv3/mech/mechlib.h"
#include "testing/testing.h"

namespace {

constexpr int kNodes = 20;
constexpr int kTriangles = 1000;

void u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void f32(std::string& out, float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    u32(out, b);
}

// A root whose children each carry one model of kTriangles triangles.
std::string tree_entry() {
    std::string out;
    for (int n = 0; n <= kNodes; ++n) {
        std::string head(208, '\0');
        const std::string name = n == 0 ? "mech_bench.flt" : "part" + std::to_string(n);
        std::memcpy(head.data(), name.data(), name.size());
        auto word = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                head[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        };
        word(52, 5);
        word(60, n == 0 ? 0 : 1);
        word(92, n == 0 ? kNodes : 0);
        out += head;
        u32(out, 0x11);
        f32(out, 1.0f);
        for (int i = 0; i < 7; ++i) f32(out, 0.0f);
        for (int i = 0; i < 3; ++i) f32(out, 1.0f);
        for (int m = 0; m < 2; ++m)
            for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) f32(out, f);
        if (n == 0) continue;
        const int vertices = kTriangles + 2;
        std::string model(92, '\0');
        for (int i = 0; i < 4; ++i) {
            model[16 + static_cast<std::size_t>(i)] = static_cast<char>(kTriangles >> (8 * i));
            model[20 + static_cast<std::size_t>(i)] = static_cast<char>(vertices >> (8 * i));
        }
        out += model;
        for (int v = 0; v < vertices; ++v) {
            f32(out, static_cast<float>(v % 7));
            f32(out, static_cast<float>(v % 11));
            f32(out, static_cast<float>(v % 13));
        }
        for (int t = 0; t < kTriangles; ++t) {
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
        if (!korv3::mechlib_open_path(path.c_str())) state.SkipWithError("the library does not open");
        benchmark::DoNotOptimize(korv3::mechlib_model(*korv3::mechlib(), "mech_bench.flt"));
        korv3::mechlib_close();
    }
}
BENCHMARK(BM_MechlibModel)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = library_path();
    std::string buffer;
    for (auto _ : state) {
        qutl::Archive a{};
        a.init();
        a.open(path.c_str());
        const std::int32_t i = a.find_entry("mech_bench.flt");
        std::uint32_t size = 0;
        std::FILE* f = a.seek_entry(i, &size);
        buffer.resize(size);
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, size, f));
        a.destroy();
    }
}
KV3_BASELINE(BM_MechlibModel, BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
