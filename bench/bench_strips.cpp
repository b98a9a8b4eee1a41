// The strip builder over a grid of 4,000 textured triangles (40 x 50 cells of
// two triangles that agree along every shared edge), beside a plain copy of
// the same polygons' lists: the ratio is the cost of the edge map and the
// joins over merely touching every vertex once.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/strips.h"

namespace {

constexpr std::uint32_t kColumns = 40;
constexpr std::uint32_t kRows = 50;

// Shared by every polygon made here and not freed by release(); each benchmark sets its flags
// before it makes polygons.
qmod::Material g_textured{};

// Allocates five arrays per triangle, which release() later frees.
void add_triangle(std::vector<qmod::Polygon>& out, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    qmod::Polygon p{};
    p.flags = 3 | qmod::kPolyNormals;
    p.material = &g_textured;
    p.vertex_indices = new std::uint32_t[3]{a, b, c};
    p.normal_indices = new std::uint32_t[3]{};
    p.texcoords = new float[6];
    p.colours = new float[9];
    p.work = new std::uint32_t[3]{};
    const std::uint32_t v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Values come from the vertex number alone, so triangles sharing a vertex agree on it.
        // With 41 vertices to a row, vertex 43 is column 2 of row 1 and gets 2 * 0.125 = 0.25 and
        // 1 * 0.125 = 0.125.
        p.texcoords[i * 2] = static_cast<float>(v[i] % (kColumns + 1)) * 0.125f;
        p.texcoords[i * 2 + 1] = static_cast<float>(v[i] / (kColumns + 1)) * 0.125f;
        for (int k = 0; k < 3; ++k) p.colours[i * 3 + k] = 255.0f;
    }
    out.push_back(p);
}

// Overwrites m without freeing what it held, so m must be empty or already released.
void fill_grid(qmod::Model& m) {
    std::vector<qmod::Polygon> list;
    for (std::uint32_t r = 0; r < kRows; ++r) {
        for (std::uint32_t c = 0; c < kColumns; ++c) {
            // The cell's first corner; the next row starts kColumns + 1 later. Row 1, column 2
            // gives a = 43 and the triangles 43, 44, 85 and 43, 85, 84, which run along their
            // shared diagonal in opposite directions, as neighbours of equal winding do.
            const std::uint32_t a = r * (kColumns + 1) + c;
            add_triangle(list, a, a + 1, a + kColumns + 2);
            add_triangle(list, a, a + kColumns + 2, a + kColumns + 1);
        }
    }
    m = qmod::Model{};
    m.polygon_count = static_cast<std::int32_t>(list.size());
    m.polygons = new qmod::Polygon[list.size()];
    std::copy(list.begin(), list.end(), m.polygons);
}

void release(qmod::Model& m) {
    for (std::int32_t k = 0; k < m.polygon_count; ++k) {
        qmod::Polygon& p = m.polygons[k];
        delete[] p.vertex_indices;
        delete[] p.normal_indices;
        delete[] p.texcoords;
        delete[] p.colours;
        delete[] p.work;
    }
    delete[] m.polygons;
    m = qmod::Model{};
}

void BM_ModelBuildStrips(benchmark::State& state) {
    g_textured.flags = 1;
    qmod::Model m{};
    for (auto _ : state) {
        // Making and freeing the grid stay outside the timing, and every build starts from
        // separate triangles instead of the previous run's result.
        state.PauseTiming();
        fill_grid(m);
        state.ResumeTiming();
        qmod::model_build_strips(&m, 0x7FFFFFFF, 4);
        benchmark::DoNotOptimize(m.polygon_count);
        state.PauseTiming();
        release(m);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelBuildStrips);

// The reference: a copy of every list of every polygon.
void BM_CopyOfItsPolygons(benchmark::State& state) {
    g_textured.flags = 1;
    qmod::Model source{};
    fill_grid(source);
    qmod::Model copy{};
    for (auto _ : state) {
        std::vector<qmod::Polygon> list;
        for (std::int32_t k = 0; k < source.polygon_count; ++k) {
            const qmod::Polygon& p = source.polygons[k];
            // Reads just the three vertex numbers from the source; add_triangle then allocates and
            // fills the five arrays again, so the reference time includes those allocations.
            add_triangle(list, p.vertex_indices[0], p.vertex_indices[1], p.vertex_indices[2]);
        }
        copy.polygon_count = static_cast<std::int32_t>(list.size());
        copy.polygons = new qmod::Polygon[list.size()];
        std::copy(list.begin(), list.end(), copy.polygons);
        benchmark::DoNotOptimize(copy.polygons);
        state.PauseTiming();
        // Freed on every pass, since the next one assigns a new array over copy.polygons.
        release(copy);
        state.ResumeTiming();
    }
    release(source);
}
KV3_BASELINE(BM_ModelBuildStrips, BM_CopyOfItsPolygons);

}  // namespace

BENCHMARK_MAIN();
