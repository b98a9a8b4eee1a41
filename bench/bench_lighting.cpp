// Per-vertex lighting of 10,000 triangles by 8 point lights, beside a plain
// loop of the same lights' falloffs; and the patch clipping of a cell of 16 x
// 16 terrain squares, beside the Weiler clips of its polygons alone. The
// ratios are the cost of the engine's bookkeeping over the bare arithmetic.
// BM_ClipPatchThousandthCall times the 1,000th of a run of 1,000 patch
// clippings beside the first of the same run (each patch freed unapplied, as
// BM_ClipPatchCell does): their ratio stays near 1 while a patch leaves
// nothing behind in the material table.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qgeometry/patch.h"
#include "draxel/qgeometry/qgeo_model.h"
#include "draxel/qgeometry/weiler.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/lighting.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qvideo/pipeline.h"

namespace {

constexpr int kTriangles = 10000;
constexpr int kLights = 8;

// Lays the triangles flat at y = -5, five below the lights, in 100 rows of 100 with a spacing of 2
// on both axes. Triangle 250 has its first corner at x = 50 * 2 - 100 = 0 and z = 2 * 2 = 4. A
// triangle fills nine floats, three corners of x, y, z, so both lighting benchmarks find triangle
// t at offset 9 * t.
std::vector<float> triangle_points() {
    std::vector<float> v;
    for (int i = 0; i < kTriangles; ++i) {
        const float x = static_cast<float>(i % 100) * 2.0f - 100.0f, z = static_cast<float>(i / 100) * 2.0f;
        v.insert(v.end(), {x, -5, z, x + 1.5f, -5, z, x, -5, z + 1.5f});
    }
    return v;
}

// The frame's light slots hold bare pointers to the lights, while the returned vector owns them. A
// caller must keep the vector as long as the slots are in use and set active back to 0 before it
// goes. Moving a unique_ptr into the vector leaves its light's address unchanged, so the slot
// stays valid.
std::vector<std::unique_ptr<qcls::LightData>> place_lights() {
    std::vector<std::unique_ptr<qcls::LightData>> lights;
    qmod::FrameLights& f = qmod::frame_lights();
    // Counting from 0 again overwrites the slots of an earlier call instead of adding eight more
    // lights to them.
    f.active = 0;
    for (int i = 0; i < kLights; ++i) {
        auto l = std::make_unique<qcls::LightData>();
        l->flags = qcls::kLightPoint;
        l->diffuse = 0.6f;
        l->ambient = 0.1f;
        l->near_range = 20;
        l->far_range = 60;
        // These three are derived from the two ranges above and must change with them: 20 * 20 =
        // 400, 60 * 60 = 3600 and 1 / (60 - 20) = 1 / 40.
        l->near_squared = 400;
        l->far_squared = 3600;
        l->range_factor = 1.0f / 40;
        l->colour[0] = l->colour[1] = l->colour[2] = 1;
        l->view_position[0] = static_cast<float>(i * 25 - 100);
        l->view_position[1] = 0;
        l->view_position[2] = static_cast<float>(i * 25);
        f.slots[f.active++] = qmod::LightSlot{l.get(), nullptr, 0, 1};
        lights.push_back(std::move(l));
    }
    return lights;
}

void BM_LightPolygonVertices(benchmark::State& state) {
    auto lights = place_lights();
    std::vector<float> points = triangle_points();
    qvid::VertexAttrs attrs[qvid::kPolygonRoom];
    qmod::DrawContext& ctx = qmod::draw_context();
    // The draw context outlives this function but borrows its local array and point list, so both
    // pointers are cleared after the loop.
    ctx.attrs = attrs;
    const float normal[3] = {0, 1, 0};
    for (auto _ : state) {
        std::int32_t total = 0;
        for (int t = 0; t < kTriangles; ++t) {
            ctx.positions = points.data() + 9 * t;
            std::uint32_t colour = 0, flags = 0;
            total += qmod::light_polygon_vertices(nullptr, normal, 3, &colour, &flags, 0, 0x2);
        }
        benchmark::DoNotOptimize(total);
    }
    ctx.attrs = nullptr;
    ctx.positions = nullptr;
    qmod::frame_lights().active = 0;
}
BENCHMARK(BM_LightPolygonVertices);

void BM_PlainFalloffLoop(benchmark::State& state) {
    auto lights = place_lights();
    std::vector<float> points = triangle_points();
    std::vector<float> sums(3);
    for (auto _ : state) {
        for (int t = 0; t < kTriangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                const float* p = points.data() + 9 * t + 3 * k;
                float s = 0;
                for (const auto& l : lights) {
                    const float dx = l->view_position[0] - p[0], dy = l->view_position[1] - p[1],
                                dz = l->view_position[2] - p[2];
                    const float d2 = dx * dx + dy * dy + dz * dz;
                    // Comparing the squares first spares the square root for a light that is too
                    // far to add anything.
                    if (d2 >= l->far_squared) continue;
                    const float d = qmath::fast_sqrt(d2);
                    // The 0.7 is the lights' diffuse 0.6 plus ambient 0.1, and must follow them.
                    // It counts in full up to 20 units and falls in a straight line to nothing at
                    // 60: at 40 a light adds (60 - 40) / 40 * 0.7 = 0.35. The surface normal plays
                    // no part here.
                    s += d <= l->near_range ? 0.7f : (l->far_range - d) * l->range_factor * 0.7f;
                }
                sums[static_cast<std::size_t>(k)] = s;
            }
            benchmark::DoNotOptimize(sums.data());
        }
    }
    // The loop reads the vector directly, but place_lights() filled the frame's slots as well, so
    // they are emptied before the lights are destroyed.
    qmod::frame_lights().active = 0;
}
KV3_BASELINE(BM_LightPolygonVertices, BM_PlainFalloffLoop);

constexpr int kSquares = 16;

struct Terrain {
    qmod::Model* model = nullptr;
    qcls::Node* node = nullptr;
    qcls::Cell cell{};
    qcls::Node* list[1] = {};
};

// Built on the first call and then shared by the clipping benchmarks, so the material and model
// tables are emptied once and not between benchmarks. The clearing has to come before the model
// and the material are made. The squares have sides of 4 and cover 0 to 64 in x and z at y = 0,
// all in one material.
Terrain& terrain() {
    static Terrain t = [] {
        Terrain s;
        qmod::materials_clear();
        qmod::models_reset();
        s.model = qmod::model_alloc();
        qmod::Material* m = qgeo::colour_material(90, 90, 90);
        for (int r = 0; r < kSquares; ++r) {
            for (int c = 0; c < kSquares; ++c) {
                const float x = static_cast<float>(c) * 4, z = static_cast<float>(r) * 4;
                // The corners are ordered so that the square's normal points up, towards +y.
                // Square r = 1, c = 2 starts at x = 8, z = 4.
                float p[] = {x, 0, z, x, 0, z + 4, x + 4, 0, z + 4, x + 4, 0, z};
                qmod::PolygonDesc d;
                d.points = p;
                d.material = m;
                qmod::model_add_polygon(s.model, 4, &d);
            }
        }
        s.node = qcls::object3d_create();
        s.node->flags |= qcls::kActive | qcls::kCanModify;
        qcls::node_set_model(s.node, s.model);
        s.node->flags &= ~qcls::kBboxModel;
        s.list[0] = s.node;
        s.cell.node_count = 1;
        s.cell.nodes = s.list;
        return s;
    }();
    return t;
}

// A crater's outline of 12 sides over the middle of the cell, turning left in
// the clipping plane.
std::vector<float> crater() {
    std::vector<float> v;
    for (int i = 0; i < 12; ++i) {
        // The clipping plane takes (x, -z), so the angle is negative to make the outline turn left
        // there. Point 0 is (41.3, 0, 32) and point 3, at -90 degrees, is (32, 0, 22.7): in the
        // plane, a move from right of the centre to above it. The outline spans 22.7 to 41.3 both
        // ways, so it can touch only rows and columns 5 to 10, at most 36 of the 256 squares.
        const double a = -2.0 * 3.14159265358979 * i / 12;
        v.insert(v.end(), {static_cast<float>(32 + 9.3 * std::cos(a)), 0.0f, static_cast<float>(32 + 9.3 * std::sin(a))});
    }
    return v;
}

void BM_ClipPatchCell(benchmark::State& state) {
    Terrain& t = terrain();
    const std::vector<float> outline = crater();
    for (auto _ : state) {
        // Creating and freeing the patch happen inside the timed loop, so their cost counts as
        // part of the clipping.
        qgeo::Patch* patch = qgeo::patch_create();
        benchmark::DoNotOptimize(qgeo::ClipPatch(outline.data(), 12, &t.cell, patch));
        qgeo::patch_free(patch);
    }
}
BENCHMARK(BM_ClipPatchCell);

constexpr int kCallsInARun = 1000;

// Runs 1,000 clippings per iteration and times the first call and the last:
// the last is the iteration's time, the first its reference in the same run
// (the counter baseline:BM_ClipPatchFirstCall), so one run of 1,000 calls
// gives both.
void BM_ClipPatchThousandthCall(benchmark::State& state) {
    Terrain& t = terrain();
    const std::vector<float> outline = crater();
    double first_seconds = 0;
    for (auto _ : state) {
        // This restarts with each iteration, whose time it becomes, while first_seconds adds up
        // the first calls of all the iterations.
        double seconds = 0;
        for (int call = 1; call <= kCallsInARun; ++call) {
            const auto start = std::chrono::steady_clock::now();
            qgeo::Patch* patch = qgeo::patch_create();
            benchmark::DoNotOptimize(qgeo::ClipPatch(outline.data(), 12, &t.cell, patch));
            qgeo::patch_free(patch);
            if (call == 1 || call == kCallsInARun) {
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                (call == 1 ? first_seconds : seconds) += took;
            }
        }
        state.SetIterationTime(seconds);
    }
    kv3bench::report_baseline_seconds(state, "BM_ClipPatchFirstCall", first_seconds);
    state.counters["materials"] = static_cast<double>(qmod::material_table().used);
}
// Only one call in 1,000 counts as iteration time, so a run left to fill the library's minimum
// time would take far longer than it reports; the fixed three iterations bound it.
BENCHMARK(BM_ClipPatchThousandthCall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

void BM_WeilerClipOfItsPolygons(benchmark::State& state) {
    Terrain& t = terrain();
    std::vector<float> ring;
    for (std::size_t i = 0, o = 0; o < 12; ++o, i += 3) {
        const std::vector<float> c = crater();
        // The ring is turned from (x, y, z) to (x, -z, y), which puts the flat ground in the
        // clipper's first two coordinates. The subject polygons below need the same mapping, or
        // the two would not overlap.
        ring.insert(ring.end(), {c[i], -c[i + 2], c[i + 1]});
    }
    std::int32_t n = 12;
    qgeo::WeilerRegion* region = qgeo::weiler_region_create(ring.data(), &n, 0);
    std::vector<float> subject(12);
    qgeo::WeilerResult result;
    for (auto _ : state) {
        std::int32_t total = 0;
        for (std::int32_t p = 0; p < t.model->polygon_count; ++p) {
            const qmod::Polygon& poly = t.model->polygons[p];
            for (int k = 0; k < 4; ++k) {
                const float* q = t.model->points + 3 * poly.vertex_indices[k];
                subject[static_cast<std::size_t>(3 * k)] = q[0];
                subject[static_cast<std::size_t>(3 * k + 1)] = -q[2];
                subject[static_cast<std::size_t>(3 * k + 2)] = q[1];
            }
            total += qgeo::weiler_clip(region, qgeo::WEILER_WANT_INSIDE | qgeo::WEILER_WANT_OUTSIDE, subject.data(), 4,
                                       &result);
            // One result object serves every clip, so it is emptied before the next polygon.
            qgeo::weiler_result_clear(&result);
        }
        benchmark::DoNotOptimize(total);
    }
    qgeo::weiler_region_free(region);
}
KV3_BASELINE(BM_ClipPatchCell, BM_WeilerClipOfItsPolygons);

}  // namespace

BENCHMARK_MAIN();
