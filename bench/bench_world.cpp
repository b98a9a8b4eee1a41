// Reading a mission's world file (about 22 MB: 1400 models of 256 points and
// 128 textured, coloured triangles, one object3d node for each under a world) into the
// node pool, material table and model pool, against reading the same file
// straight through with fread.
//
// The file is made by the test world writer on the first run. With
// KV3_BENCH_DIR set it is made in that folder and kept (see README.md).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "testing/testing.h"
#include "testing/world_writer.h"

namespace {

constexpr int kModels = 1400;
constexpr int kPoints = 256;
constexpr int kTriangles = 128;

std::string models_section() {
    std::string out;
    kv3test::put_i32(out, kModels);
    kv3test::put_i32(out, kModels);
    kv3test::put_i32(out, -1);
    for (int m = 0; m < kModels; ++m) {
        kv3test::Record r(96);
        r.u32(8, 3).i32(12, 1).i32(16, kTriangles).i32(20, kPoints).i32(92, -1);
        out += r.bytes;
    }
    for (int m = 0; m < kModels; ++m) {
        for (int p = 0; p < kPoints; ++p) {
            kv3test::put_f32(out, static_cast<float>(p));
            kv3test::put_f32(out, static_cast<float>(m % 17));
            kv3test::put_f32(out, static_cast<float>(-p));
        }
        for (int t = 0; t < kTriangles; ++t) {
            kv3test::Record poly(36);
            poly.u32(0, 3).i32(28, 0).u32(32, 0xFFFFFF00u);
            out += poly.bytes;
        }
        // Material 0 is textured: each triangle's three corners, their
        // texture coordinates, then their colours.
        for (int t = 0; t < kTriangles; ++t) {
            for (int k = 0; k < 3; ++k) kv3test::put_u32(out, static_cast<std::uint32_t>((2 * t + k) % kPoints));
            for (int k = 0; k < 6; ++k) kv3test::put_f32(out, 0.25f * static_cast<float>(k % 4));
            for (int k = 0; k < 9; ++k) kv3test::put_f32(out, 0.5f);
        }
    }
    return out;
}

const std::string& world_file() {
    static const std::string path = [] {
        // (The name changed when the triangles got their texture coordinates:
        // a file kept from before is not read.)
        const std::string p = (kv3test::bench_dir() / "world-1400-textured-models.qbd").string();
        if (std::filesystem::exists(p)) return p;
        kv3test::WorldPlan plan = kv3test::tiny_world();
        plan.models = models_section();
        // The tiny world's nodes, then one object3d per model under the world.
        plan.nodes.pop_back();  // its free slot
        plan.node_last_free = -1;
        for (int m = 0; m < kModels; ++m) {
            kv3test::WorldNode n("piece" + std::to_string(m), 5);
            n.model = m;
            n.data = std::string(144, '\0');
            n.parents = {kv3test::kTinyWorld};
            plan.nodes[kv3test::kTinyWorld].children.push_back(static_cast<std::int32_t>(plan.nodes.size()));
            plan.nodes.push_back(n);
        }
        const std::string bytes = kv3test::write_world(plan);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void reset_all() {
    qcls::scene_reset();
    qmod::materials_clear();
    qmod::models_reset();
    qimg::clear_textures();
}

void BM_ReadWorldFile(benchmark::State& state) {
    const std::string& path = world_file();
    for (auto _ : state) {
        if (qcls::qbd_read(path.c_str()) != 0) state.SkipWithError("the world did not read");
        state.PauseTiming();
        reset_all();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadWorldFile)->Unit(benchmark::kMillisecond);

// The fixed cost of one read and reset: the tiny test world, a page of node
// slots and the model pool's room, as every world read and each fuzzed input
// pays it.
const std::string& tiny_world_file() {
    static const std::string path = [] {
        const std::string p = (kv3test::bench_dir() / "world-tiny.qbd").string();
        const std::string bytes = kv3test::write_world(kv3test::tiny_world());
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_ReadAndResetTinyWorld(benchmark::State& state) {
    const std::string& path = tiny_world_file();
    for (auto _ : state) {
        if (qcls::qbd_read(path.c_str()) != 0) state.SkipWithError("the world did not read");
        reset_all();
    }
}
BENCHMARK(BM_ReadAndResetTinyWorld)->Unit(benchmark::kMicrosecond);

// The file's bytes read through `buffer`, nothing kept: the plain read the
// world reader is measured against.
std::size_t read_through(const std::string& path, std::vector<char>& buffer) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t total = 0;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f)) total += n;
    std::fclose(f);
    return total;
}

// The same tiny world's bytes opened and read whole, nothing built.
void BM_PlainReadOfTheTinyWorld(benchmark::State& state) {
    const std::string path = tiny_world_file();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_through(path, buffer));
    }
}
KV3_BASELINE(BM_ReadAndResetTinyWorld, BM_PlainReadOfTheTinyWorld)->Unit(benchmark::kMicrosecond);

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = world_file();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_through(path, buffer));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
KV3_BASELINE(BM_ReadWorldFile, BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
