// A world of 32 x 32 area cells holding 2,000 nodes times the argument (1, 4,
// 16, 32), each a textured quad, drawn through its camera by the tiled camera
// pass into an output that does nothing, beside handing the polygons that
// pass draws straight to the polygon pipeline's draw operation: the
// difference is the tiling, the node walk with its culling and transforms,
// and the node drawing. The "per_node" counter is the time of one frame over
// the nodes in the world; it stays flat from 1x to 32x when the pass is
// linear in the nodes.

#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/null_render3d.h"
#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"

namespace {

constexpr int kCells = 32;
constexpr float kCellSize = 100.0f;
constexpr int kNodesPerStep = 2000;

using kv3bench::NullRender3D;

NullRender3D g_output;
qvid::TextureRecord g_texture{0, 1, 1, 1};
qimg::TextureSlot g_slot;

// A 10 x 10 textured quad lying on the ground, facing up.
qmod::Model* quad_model() {
    qmod::Material description{};
    qmod::material_defaults(&description);
    description.flags = qmod::kMatTextured;
    description.alpha = 255;
    g_slot.texture = &g_texture;
    description.texture = &g_slot;
    qmod::Material* material = qmod::material_create(&description);
    qmod::Model* m = qmod::model_alloc();
    m->model_type = qmod::kModelDefault;
    m->flags = 0;
    m->vertex_count = 4;
    m->polygon_count = 1;
    m->points = new float[12]{0, 0, 0, 10, 0, 0, 10, 0, -10, 0, 0, -10};
    m->polygons = new qmod::Polygon[1]{};
    qmod::Polygon& p = m->polygons[0];
    p.flags = 4;
    p.vertex_indices = new std::uint32_t[4]{0, 1, 2, 3};
    p.texcoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
    p.colours = new float[12]{200, 160, 120, 200, 160, 120, 200, 160, 120, 200, 160, 120};
    p.work = new std::uint32_t[4]{};
    p.material = material;
    float box[6];
    qmod::model_bounds(m, box);
    return m;
}

struct Scene {
    qcls::Node* camera = nullptr;
};

Scene build(int nodes) {
    qcls::scene_reset();
    qmod::materials_clear();
    qmod::models_reset();
    qmath::matrix_stack_reset();
    Scene s;
    qcls::Node* world = qcls::world_create();
    const float size = kCells * kCellSize;
    qcls::world_set_origin(world, 0.0f, size);
    qcls::world_set_extents(world, size, -size);
    qcls::world_set_partition(world, kCellSize, -kCellSize);
    qmod::Model* model = quad_model();
    std::uint32_t seed = 11;
    for (int i = 0; i < nodes; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int column = static_cast<int>((seed >> 8) % kCells);
        seed = seed * 1103515245u + 12345u;
        const int row = static_cast<int>((seed >> 8) % kCells);
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_model(n, model);
        qcls::world_file_node(world, n, column, row);
        qcls::object3d_set_translate(n, column * kCellSize + 45.0f, 0.0f, size - row * kCellSize - 45.0f);
    }
    qcls::update_pass();
    qcls::Node* window = qcls::window_create();
    qcls::window_set_resolution(window, 640, 480);
    s.camera = qcls::camera_create();
    qcls::camera_set_world(s.camera, world);
    qcls::camera_set_window(s.camera, window);
    qcls::camera_set_clip(s.camera, 1.0f, 2500.0f);
    qcls::camera_set_fov(s.camera, 1.2f, 0.9f);
    qcls::camera_set_lod_scale(s.camera, 1.0f);
    // From the middle of the near edge, 40 up, looking across the grid.
    qcls::camera_set_translate(s.camera, size / 2.0f, 40.0f, -20.0f);
    qcls::camera_set_rotate(s.camera, -0.15f, 3.1415927f, 0.0f);
    qvid::reset_fog();
    qvid::reset_pipeline();
    qvid::set_render3d(&g_output);
    qvid::install_draw_ops();
    qvid::fog_state().accelerated = 1;
    qmod::drawing_reset();
    return s;
}

void BM_WorldThroughItsCamera(benchmark::State& state) {
    const int nodes = kNodesPerStep * static_cast<int>(state.range(0));
    const Scene s = build(nodes);
    g_output.draws = 0;
    qmod::draw_camera_tiled(s.camera, 0);
    const std::uint64_t per_frame = g_output.draws;
    for (auto _ : state) {
        qmod::draw_camera_tiled(s.camera, 0);
        benchmark::DoNotOptimize(g_output.sink);
    }
    state.counters["polygons"] = static_cast<double>(per_frame);
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorldThroughItsCamera)->Arg(1)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_SamePolygonsStraightToTheDrawOperation(benchmark::State& state) {
    const int nodes = kNodesPerStep * static_cast<int>(state.range(0));
    const Scene s = build(nodes);
    g_output.kept.clear();
    g_output.keep = true;
    qmod::draw_camera_tiled(s.camera, 0);
    g_output.keep = false;
    const std::vector<std::vector<platform::Render3DVertex>> polygons = g_output.kept;
    qvid::bind_clip_buffers();
    qvid::primitive_type() = qvid::kPrimitiveFan;
    const qvid::DrawOps& ops = qvid::draw_ops();
    qvid::ClipBuffer& a = qvid::clip_buffer_a();
    for (auto _ : state) {
        for (const auto& p : polygons) {
            const auto n = static_cast<std::int32_t>(p.size());
            std::memcpy(a.vertices, p.data(), p.size() * sizeof(platform::Render3DVertex));
            for (std::int32_t k = 0; k < n; ++k)
                a.attrs[k] = qvid::VertexAttrs{0, 0, 0, 200, 160, 120, {0, 0}};
            ops.draw_textured_prelit(ops.user, n, &g_texture, 1.0f, 0);
        }
        benchmark::DoNotOptimize(g_output.sink);
    }
    state.counters["polygons"] = static_cast<double>(polygons.size());
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The reference of the camera pass's growth: the world at its smallest size
// drawn as many times as the larger world holds it, so the ratio is the time
// per node at N times the nodes over the time per node at 1 time.
void BM_TheSmallestWorldDrawnAsOften(benchmark::State& state) {
    const int times = static_cast<int>(state.range(0));
    const Scene s = build(kNodesPerStep);
    qmod::draw_camera_tiled(s.camera, 0);
    for (auto _ : state) {
        for (int k = 0; k < times; ++k) qmod::draw_camera_tiled(s.camera, 0);
        benchmark::DoNotOptimize(g_output.sink);
    }
}
KV3_BASELINE(BM_WorldThroughItsCamera, BM_TheSmallestWorldDrawnAsOften)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);
KV3_BASELINE(BM_WorldThroughItsCamera, BM_SamePolygonsStraightToTheDrawOperation)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
