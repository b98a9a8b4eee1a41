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
#include "bench/quad_world.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmodel/model.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"

namespace {

constexpr int kCells = 32;
constexpr float kCell = 10.0f;
constexpr int kUpdates = 100;

using World = kv3bench::QuadWorld;

World& world() {
    static World w = [] {
        World out = kv3bench::make_quad_world(kCells, kCell, kCells * kCells);
        for (int i = 0; i < kCells * kCells; ++i) {
            const int column = i % kCells, row = i / kCells;
            const float x0 = column * kCell, z1 = kCells * kCell - row * kCell;
            kv3bench::file_quad(out, i, column, row, x0, z1 - kCell, x0 + kCell, z1, 0.25f * static_cast<float>(i % 7));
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

// The ground under the camera from the world's database, as the game's view
// hooks answer it: the point query, then the highest surface within reach.
class WorldViewHooks final : public korv3::ViewHooks {
public:
    bool ground_query(float x, float y, float z) override {
        results_.count = 0;
        return qcls::di_point(world().world, x, y, z, &results_) != 0;
    }
    float pick_ground(float height, float reach, std::int32_t* index, std::int32_t, std::int32_t*,
                      float* value) override {
        float best = -200.0f;
        for (std::int32_t i = 0; i < results_.count && i < qcls::kDiMaxHits; ++i) {
            const float h = results_.hits[i].point[1];
            if (h > best && !(h - reach > height)) best = h, *index = i;
        }
        *value = -200.0f;
        return best;
    }
    bool ground_pick_flag() override { return true; }

private:
    qcls::DiResults results_;
};

void BM_CameraUpdates(benchmark::State& state) {
    (void)world();
    korv3::CameraModes modes = korv3::mech_camera_modes(0, 1.0471976f);
    korv3::CameraControl control;
    WorldViewHooks hooks;
    korv3::camera_pose_of() = &pose_of;
    korv3::set_view_hooks(&hooks);
    (void)control.set_target(&g_mech, korv3::CameraModes::find(&modes, korv3::kCameraTether));
    for (auto _ : state) {
        for (g_step = 0; g_step < kUpdates; ++g_step) control.update(1.0f / 30.0f);
        benchmark::DoNotOptimize(control.position[1]);
    }
    korv3::camera_pose_of() = nullptr;
    korv3::set_view_hooks(nullptr);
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
