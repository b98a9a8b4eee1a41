// A world read by the world reader and drawn through its camera by the tiled
// camera pass with the viewer's camera table, through the real 3D output on
// the software Vulkan device: the pixels read back match the colours worked
// out from the quads' vertex colours and the blending rules.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "draxel/qmodel/camera_draw.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/media/scene_calls.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"
#include "testing/testing.h"
#include "testing/world_frame.h"

namespace {

// Red, green and blue of 0xAARRGGBB within 2 of the wanted values.
::testing::AssertionResult near_rgb(std::uint32_t got, double r, double g, double b) {
    const double want[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const int value = static_cast<int>((got >> (16 - 8 * c)) & 0xFF);
        if (std::fabs(value - want[c]) > 2.0) {
            char text[96];
            std::snprintf(text, sizeof text, "got %08X, want %.1f %.1f %.1f", got, r, g, b);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(WorldFrameGpu, TheTinyWorldThroughItsCamera) {
    KV3_GPU_OFFSCREEN_SESSION(session);
    sdlfe::SdlRender3D out(session.device, nullptr);
    ASSERT_TRUE(out.ready());
    qvid::set_pixel_format(5, 6, 5);
    qvid::pixel_format() = qvid::ChannelMasks{};
    kv3test::TempDir dir;
    ASSERT_TRUE(world_frame::load_tiny_scene(dir, &out));
    korv3::fill_scene_table();
    korv3::fill_camera_draw_table();
    korv3::fill_viewer_camera_table();

    out.clear(1, 0, 0, 0);
    ASSERT_EQ(qmod::draw_camera_tiled(world_frame::scene().camera, 0), 0);

    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_TRUE(out.read_frame(pixels, width, height));
    world_frame::unload();
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 960u);
    // The 640 x 480 window fills the 1280 x 960 target: a unit is 2 x 2.
    auto unit = [&](float x, float y) {
        const auto px = static_cast<std::size_t>(x * 2.0f);
        const auto py = static_cast<std::size_t>(y * 2.0f);
        return pixels.at(py * width + px);
    };
    // The quads' vertex colour, untextured (their texture never loaded).
    const double r = 200, g = 160, b = 120;
    // The near quad (camera's cell) and the overwrite quad: opaque.
    EXPECT_TRUE(near_rgb(unit(249.0f, 235.0f), r, g, b));
    EXPECT_TRUE(near_rgb(unit(294.0f, 192.3f), r, g, b));
    // The far quad two rings out, a sliver near the horizon.
    EXPECT_TRUE(near_rgb(unit(336.5f, 163.9f), r, g, b));
    // The translucent quad at alpha 127 over the black clear.
    const double a = 127.0 / 255.0;
    EXPECT_TRUE(near_rgb(unit(247.0f, 163.9f), r * a, g * a, b * a));
    // Nothing else was drawn there.
    EXPECT_TRUE(near_rgb(unit(50.0f, 50.0f), 0, 0, 0));
    EXPECT_TRUE(near_rgb(unit(600.0f, 400.0f), 0, 0, 0));
}

}  // namespace
