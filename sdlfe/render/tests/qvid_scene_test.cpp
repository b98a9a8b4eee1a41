// The video module's polygon pipeline drawing a scene through the real 3D
// output on the software Vulkan device: opaque, translucent (back to front),
// overwrite and screen-quad polygons, read back and compared with the colours
// worked out from the blending rules.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/surface16.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"

namespace {

// A rectangle as a fan of four vertices in the vertex array, at depth z.
void put_rect(float left, float top, float right, float bottom, float z) {
    qvid::TLVertex* v = qvid::vertex_array_cell();
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) v[i] = qvid::TLVertex{xs[i], ys[i], z, 0, 0, 0, 0, 0};
}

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

TEST(QvidScene, PipelineSceneThroughTheGpuOutput) {
    KV3_GPU_OFFSCREEN_SESSION(session);
    sdlfe::SdlRender3D out(session.device, nullptr);
    ASSERT_TRUE(out.ready());

    qvid::set_pixel_format(5, 6, 5);
    qvid::pixel_format() = qvid::ChannelMasks{};
    qvid::set_render3d(&out);
    qvid::reset_pipeline();
    qvid::install_draw_ops();
    qvid::set_fog_enable(1);

    out.clear(1, 0, 0, 0);
    qvid::output_begin_scene();
    put_rect(0, 0, 320, 480, 0.5f);
    qvid::draw_flat_polygon(nullptr, 0xF800, 255, 4, 0, 0);  // opaque red, left half
    put_rect(0, 0, 640, 240, 0.9f);
    qvid::draw_flat_polygon(nullptr, 0x07E0, 128, 4, 0, 0);  // translucent green, near, top half
    put_rect(0, 0, 640, 480, 0.1f);
    qvid::draw_flat_polygon(nullptr, 0x001F, 64, 4, 0, 0);  // translucent blue, far, whole view
    put_rect(480, 360, 640, 480, 0.0f);
    qvid::draw_flat_polygon(nullptr, 0xFFFF, 255, 4, 0, 1);  // overwrite white behind everything
    qvid::flush_transparent();
    qvid::flush_overwrite();
    const std::int32_t quad[4] = {0, 0, 160, 120};
    qvid::set_screen_quad(0x0000, quad, 0.25);
    qvid::set_screen_quad_depth(0.99f);
    qvid::draw_screen_quad();
    qvid::output_end_scene();

    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_TRUE(out.read_frame(pixels, width, height));
    qvid::set_render3d(nullptr);
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 960u);
    // The default 640 x 480 viewport fills the 1280 x 960 target.
    auto unit = [&](int x, int y) { return pixels.at(static_cast<std::size_t>(y * 2 + 1) * width + x * 2 + 1); };

    const double green_a = 128.0 / 255.0;
    const double blue_a = 64.0 / 255.0;
    const double quad_keep = 1.0 - 63.0 / 255.0;  // trunc(255 x 0.25)
    // Red alone: the far blue fails the depth test against it.
    EXPECT_TRUE(near_rgb(unit(100, 300), 248, 0, 0));
    // Red under the near green.
    const double rg_r = 248 * (1 - green_a);
    const double rg_g = 252 * green_a;
    EXPECT_TRUE(near_rgb(unit(200, 100), rg_r, rg_g, 0));
    // Black under blue, then green: back to front.
    const double b = 248 * blue_a;
    EXPECT_TRUE(near_rgb(unit(500, 300), 0, 0, b));
    EXPECT_TRUE(near_rgb(unit(500, 100), 0, rg_g, b * (1 - green_a)));
    // The overwrite polygon lies behind everything and still shows.
    EXPECT_TRUE(near_rgb(unit(560, 420), 248, 252, 248));
    // The screen quad darkens what is under it.
    EXPECT_TRUE(near_rgb(unit(50, 50), rg_r * quad_keep, rg_g * quad_keep, 0));
}

}  // namespace
