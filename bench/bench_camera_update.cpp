// The camera controller's step beside the intersection database's plain
// segment query: 100 tether updates behind a walking mech over a world of
// 32 x 32 cells (the ground check asks the database for the height under the
// camera each time), and 100 segment queries over the same world.
//
// Compare BM_CameraUpdates with BM_SegmentQueries as a ratio: one camera step
// of the game costs about what one segment test of the database does.

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmodel/model.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"

namespace {

constexpr int kCells = 32;
constexpr float kCell = 10.0f;
constexpr int kUpdates = 100;

struct Quad {
    float points[12];
    std::uint32_t indices[2][3] = {{0, 1, 2}, {0, 2, 3}};
    qmod::Polygon polygons[2]{};
    qmod::Model model{};
};

struct World {
    qcls::Node* world = nullptr;
    std::vector<Quad> quads;
    std::vector<float> segments;
};

World& world() {
    static World w = [] {
        World out;
        qcls::scene_reset();
        out.world = qcls::world_create();
        qcls::world_set_origin(out.world, 0.0f, kCells * kCell);
        qcls::world_set_extents(out.world, kCells * kCell, -kCells * kCell);
        qcls::world_set_partition(out.world, kCell, -kCell);
        out.quads.resize(kCells * kCells);
        for (int i = 0; i < kCells * kCells; ++i) {
            Quad& q = out.quads[static_cast<std::size_t>(i)];
            const int column = i % kCells, row = i / kCells;
            const float x0 = column * kCell, z1 = kCells * kCell - row * kCell;
            const float x1 = x0 + kCell, z0 = z1 - kCell, y = 0.25f * static_cast<float>(i % 7);
            const float pts[12] = {x0, y, z0, x0, y, z1, x1, y, z1, x1, y, z0};
            std::copy(pts, pts + 12, q.points);
            for (int t = 0; t < 2; ++t) {
                q.polygons[t].flags = 3;
                q.polygons[t].vertex_indices = q.indices[t];
            }
            q.model.polygons = q.polygons;
            q.model.polygon_count = 2;
            q.model.points = q.points;
            q.model.vertex_count = 4;
            qcls::Node* n = qcls::object3d_create();
            n->model = &q.model;
            const float box[6] = {x0, y, z0, x1, y, z1};
            std::copy(box, box + 6, n->node_bbox);
            n->flags |= qcls::kBboxNode;
            qcls::world_file_node(out.world, n, column, row);
        }
        for (int s = 0; s < kUpdates; ++s) {
            const float x = 60.0f + 2.0f * static_cast<float>(s), z = 100.0f + 1.5f * static_cast<float>(s);
            out.segments.insert(out.segments.end(), {x, 12.0f, z, x + 8.0f, -1.0f, z - 6.0f});
        }
        qcls::di_options().model_moving_floor = -1;
        return out;
    }();
    return w;
}

// The mech walks along the segments' starts.
int g_mech = 0;
int g_step = 0;

bool pose_of(void*, korv3::CameraTargetPose* out) {
    const float* at = &world().segments[6 * static_cast<std::size_t>(g_step % kUpdates)];
    out->position[0] = at[0];
    out->position[1] = 1.0f;
    out->position[2] = at[2];
    out->speed = 4.0f;
    out->velocity[2] = 4.0f;
    (void)math3d::quat_about_y(0.01f * static_cast<float>(g_step), &out->rotation);
    return true;
}

bool ground_at(float x, float y, float z, float* ground) {
    qcls::DiResults results;
    const float point[3] = {x, y, z};
    if (qcls::di_point_highest(world().world, point, &results) == 0 || results.count == 0) return false;
    *ground = results.hits[0].point[1];
    return true;
}

void BM_CameraUpdates(benchmark::State& state) {
    (void)world();
    korv3::CameraModes modes = korv3::mech_camera_modes(0, 1.0471976f);
    korv3::CameraControl control;
    korv3::camera_pose_of() = &pose_of;
    korv3::camera_ground_at() = &ground_at;
    (void)control.set_target(&g_mech, korv3::CameraModes::find(&modes, korv3::kCameraTether));
    for (auto _ : state) {
        for (g_step = 0; g_step < kUpdates; ++g_step) control.update(1.0f / 30.0f);
        benchmark::DoNotOptimize(control.position[1]);
    }
    korv3::camera_pose_of() = nullptr;
    korv3::camera_ground_at() = nullptr;
}
BENCHMARK(BM_CameraUpdates);

void BM_SegmentQueries(benchmark::State& state) {
    World& w = world();
    qcls::DiResults results;
    for (auto _ : state) {
        for (int s = 0; s < kUpdates; ++s) {
            const float* seg = &w.segments[6 * static_cast<std::size_t>(s)];
            benchmark::DoNotOptimize(qcls::di_segment(w.world, seg, seg + 3, &results));
        }
    }
}
KV3_BASELINE(BM_CameraUpdates, BM_SegmentQueries);

}  // namespace

BENCHMARK_MAIN();
