// The flying viewer's frame (the camera moved by its keys, the scene's
// frame counters, the clear, the tiled camera pass with its flares, the end
// of the frame) beside the tiled camera pass alone through the same camera
// of the same world, into an output that draws nothing: the difference is
// what the viewer adds around the world's drawing.

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/null_render3d.h"
#include "draxel/qmodel/camera_draw.h"
#include "korv3/engine/media/scene_calls.h"
#include "sdlfe/viewers/debug_viewers.h"
#include "testing/testing.h"
#include "testing/world_frame.h"

namespace {

kv3bench::NullRender3D g_output;

// The tiny world of the world writer, read by the world reader, with the
// game's scene and camera tables as the viewer fills them.
struct World {
    World() {
        loaded = world_frame::load_tiny_scene(dir, &g_output);
        korv3::fill_scene_table();
        korv3::fill_camera_draw_table();
        korv3::fill_viewer_camera_table();
    }
    ~World() { world_frame::unload(); }
    kv3test::TempDir dir;
    bool loaded = false;
};

void BM_FlyingViewerFrame(benchmark::State& state) {
    World world;
    if (!world.loaded) state.SkipWithError("the world did not read");
    sdlfe::FlyCamera camera;
    camera.position = {256.0f, 30.0f, -100.0f};
    camera.pitch = 0.2f;
    sdlfe::FlyControls controls;
    controls.turn_left = true;
    for (auto _ : state) {
        sdlfe::fly_step(camera, controls, 0.0f);
        korv3::draw_debug_view(camera.position.data(), camera.yaw, camera.pitch, &g_output, -1.0f);
        benchmark::DoNotOptimize(g_output.sink);
    }
}
BENCHMARK(BM_FlyingViewerFrame)->Unit(benchmark::kMicrosecond);

void BM_CameraPassAlone(benchmark::State& state) {
    World world;
    if (!world.loaded) state.SkipWithError("the world did not read");
    qcls::Node* camera = world_frame::scene().camera;
    for (auto _ : state) {
        qmod::draw_camera_tiled(camera, 0);
        benchmark::DoNotOptimize(g_output.sink);
    }
}
KV3_BASELINE(BM_FlyingViewerFrame, BM_CameraPassAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
