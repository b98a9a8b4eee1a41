// A 2D frame shown through the real GPU renderer (offscreen, software Vulkan)
// and read back from the scene target.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"
#include "sdlfe/screen2d/screen2d.h"

namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Each channel of 0xAARRGGBB within 2 of the wanted one.
::testing::AssertionResult near_colour(std::uint32_t got, std::uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int g = static_cast<int>((got >> shift) & 0xFF);
        const int w = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(g - w) > 2) {
            return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Screen2DGpu, FrameAndKeyedLayerReadBack) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    sdlfe::SdlRender3D renderer(s.device, nullptr);
    ASSERT_TRUE(renderer.ready());
    sdlfe::SdlScreen2D screen(&renderer);

    // 4 x 2 pixels of 5-6-5, rows padded to 6 pixels; the null window's
    // target is 1280 x 960, so each pixel covers a block of 320 x 480.
    const std::uint16_t frame[12] = {
        0xF800, 0x07E0, 0x001F, 0xFFFF, 0xAAAA, 0xAAAA,  //
        0x8410, 0x0000, 0xFFE0, 0x0821, 0xAAAA, 0xAAAA,
    };
    const std::uint32_t want[8] = {
        0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,  //
        0xFF848284u, 0xFF000000u, 0xFFFFFF00u, 0xFF080408u,
    };
    screen.present(frame, 4, 2, 12, true);
    EXPECT_EQ(screen.frames_presented(), 1);
    std::int32_t vx = -1, vy = -1, vw = -1, vh = -1;
    ASSERT_TRUE(renderer.get_viewport(vx, vy, vw, vh));
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
    EXPECT_EQ(vw, 640);
    EXPECT_EQ(vh, 480);

    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(renderer.read_frame(pixels, width, height));
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 960u);
    ASSERT_EQ(pixels.size(), std::size_t{1280} * 960);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return pixels[std::size_t{y} * width + x]; };
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t bx = (i % 4) * 320;
        const std::uint32_t by = (i / 4) * 480;
        // The block's centre and a point just inside each corner: nearest
        // sampling, no blur from the neighbours.
        EXPECT_TRUE(near_colour(at(bx + 160, by + 240), want[i])) << "pixel " << i;
        EXPECT_TRUE(near_colour(at(bx + 2, by + 2), want[i])) << "pixel " << i;
        EXPECT_TRUE(near_colour(at(bx + 317, by + 477), want[i])) << "pixel " << i;
    }

    // A layer over that frame: keyed pixels leave it showing, the others cover it.
    const std::uint16_t key = 0xF81F;
    const std::uint16_t layer[8] = {key, 0x001F, key, key, key, key, 0xF800, key};
    renderer.begin_scene();
    screen.overlay(layer, 4, 2, 8, true, key, nullptr, nullptr);
    renderer.end_frame();
    ASSERT_TRUE(renderer.read_frame(pixels, width, height));
    ASSERT_EQ(pixels.size(), std::size_t{1280} * 960);
    std::uint32_t layered[8];
    for (int i = 0; i < 8; ++i) layered[i] = want[i];
    layered[1] = 0xFF0000FFu;
    layered[6] = 0xFFFF0000u;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t bx = (i % 4) * 320;
        const std::uint32_t by = (i / 4) * 480;
        EXPECT_TRUE(near_colour(at(bx + 160, by + 240), layered[i])) << "layered pixel " << i;
    }
}

}  // namespace
