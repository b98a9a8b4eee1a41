// The window's sizing rules and log line, and what it does without a window;
// nothing here needs a display.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdlfe/window/window.h"

namespace {

// Checks the window code from its pure functions up to the failure path of create_gpu_device. The
// sizing, validation and log-line tests feed fixed inputs to free functions and compare the
// results. The later tests use an SdlWindow with no SDL window behind it, where each call has to
// return early, and then make device creation fail by naming a driver that SDL cannot find. That
// last test changes process-wide state (SDL hints, an environment variable, SDL itself) and puts
// it back at its end.
TEST(WindowSizing, FrameMultiple) {
    struct Case {
        std::int32_t fw, fh, w, h;
    };
    // The factor is 1280 divided by the frame width, rounded up: width 3 gives (1280 + 2) / 3 =
    // 427, hence 1281 x 854. Widths 1279 and 1281 stand on either side of the limit, with factors
    // 2 and 1.
    const Case cases[] = {
        {640, 480, 1280, 960},
        {800, 600, 1600, 1200},
        {1280, 960, 1280, 960},
        {1024, 768, 2048, 1536},
        {1279, 100, 2558, 200},
        {1281, 1, 1281, 1},
        {320, 200, 1280, 800},
        {1, 1, 1280, 1280},
        {3, 2, 1281, 854},
        {1920, 1080, 1920, 1080},
        // Sizes beyond 32 bits are held at the top instead of wrapping.
        {1, 2147483647, 1280, 2147483647},
    };
    for (const Case& c : cases) {
        const sdlfe::WindowSize s = sdlfe::frame_multiple(c.fw, c.fh);
        EXPECT_EQ(s.width, c.w) << c.fw << "x" << c.fh;
        EXPECT_EQ(s.height, c.h) << c.fw << "x" << c.fh;
    }
}

// One factor scales both sides, so the shape is kept, and the tighter side decides it. In 1280 x
// 1024 that is the width: 1152 / 1280 = 0.9 against 921.6 / 960 = 0.96. A size with a zero side
// comes back unchanged, before anything is divided by it.
TEST(WindowSizing, FitToUsable) {
    struct Case {
        std::int32_t w, h, uw, uh, want_w, want_h;
    };
    const Case cases[] = {
        {1280, 960, 1920, 1040, 1248, 936},   // s = min(1.35, 0.975)
        {1280, 960, 3840, 2160, 1280, 960},   // never enlarged
        {1600, 1200, 1920, 1080, 1296, 972},  // s = 0.81
        {1280, 960, 1280, 1024, 1152, 864},   // s = 0.9
        {1280, 960, 0, 1040, 1280, 960},      // area not positive: unfitted
        {1280, 960, 1920, -1, 1280, 960},    {0, 960, 1920, 1040, 0, 960},
    };
    for (const Case& c : cases) {
        const sdlfe::WindowSize s = sdlfe::fit_to_usable({c.w, c.h}, c.uw, c.uh);
        EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h << " in " << c.uw << "x" << c.uh;
        EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h << " in " << c.uw << "x" << c.uh;
    }
}

TEST(GpuDevice, ValidationWanted) {
    struct Case {
        const char* value;
        bool wanted;
    };
    // The comparison is of the whole string, not of a number, so "00" and " 0" count as asking for
    // validation.
    const Case cases[] = {{nullptr, false}, {"", false},  {"0", false}, {"1", true},
                          {"00", true},     {"0x", true}, {" 0", true}, {"no", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(sdlfe::gpu_validation_wanted(c.value), c.wanted) << (c.value ? c.value : "(unset)");
    }
}

// Each driver property that is given brings its own leading space, and missing ones are skipped
// without leaving a gap: "mesa", "?", "24.2" becomes "mesa 24.2".
TEST(GpuDevice, LogLine) {
    EXPECT_EQ(sdlfe::gpu_log_line(nullptr, nullptr, nullptr, nullptr, "vulkan", false),
              "kv3: GPU: ?; driver not given; SDL GPU vulkan\n");
    EXPECT_EQ(
        sdlfe::gpu_log_line("", "", "?", nullptr, nullptr, true),
        "kv3: GPU: ?; driver not given; SDL GPU ?, validation asked for (where its layer is installed)\n");
    EXPECT_EQ(sdlfe::gpu_log_line("llvmpipe", "mesa", "?", "24.2", "vulkan", false),
              "kv3: GPU: llvmpipe; driver mesa 24.2; SDL GPU vulkan\n");
    EXPECT_EQ(sdlfe::gpu_log_line("card", nullptr, "1.2", "", "direct3d12", true),
              "kv3: GPU: card; driver 1.2; SDL GPU direct3d12, validation asked for (where its layer is "
              "installed)\n");
}

TEST(SdlWindow, WithoutAWindow) {
    sdlfe::SdlWindow w;
    EXPECT_FALSE(w.frame.keep_aspect);
    EXPECT_EQ(w.frame.frame_width, 640);
    EXPECT_EQ(w.frame.frame_height, 480);
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 960);
    EXPECT_TRUE(w.auto_size);
    // Zero means that no window was made. The refusal comes before the size is stored, so the
    // width stays 1280 and not 800.
    EXPECT_EQ(w.create("x", 800, 600), 0u);
    EXPECT_EQ(w.width, 1280);
    // Starting from -1 shows that size() writes the zeros itself.
    std::int32_t width = -1;
    std::int32_t height = -1;
    w.size(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // Switched on so that the missing window, not this flag, is what makes desktop_size refuse.
    w.desktop_sizing = true;
    EXPECT_FALSE(w.desktop_size(width, height));
    // The frame is stored even without a window.
    w.set_frame(800, 600, 640, 480);
    EXPECT_TRUE(w.frame.keep_aspect);
    EXPECT_EQ(w.frame.frame_width, 800);
    EXPECT_EQ(w.frame.frame_height, 600);
    EXPECT_EQ(w.frame.logical_width, 640);
    EXPECT_EQ(w.frame.logical_height, 480);
    // Unlike set_frame, this returns before storing anything, so the flag stays false.
    w.set_fullscreen(true);
    EXPECT_FALSE(w.fullscreen);
    w.show();
    w.set_title("x");
}

TEST(GpuDevice, NoDeviceFailsWithItsLines) {
    // A GPU driver that does not exist: no device can be made, with or
    // without validation. Nothing here needs a display.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_GPU_DRIVER, "no-such-driver");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    // "0" leads to one attempt at a device; "1" leads to two, with validation and then without.
    for (const char* debug : {"0", "1"}) {
        SCOPED_TRACE(debug);
        setenv("KV3_GPU_DEBUG", debug, 1);
        // A new record for each round, destroyed before SDL_Quit.
        sdlfe::SdlWindow w;
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sdlfe::create_gpu_device(w, true, nullptr));
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // The flag is stored before the device is tried, so it holds even after the failure; the
        // window and the renderer come only after a device exists.
        EXPECT_TRUE(w.hidden);
        EXPECT_EQ(w.device, nullptr);
        EXPECT_EQ(w.window, nullptr);
        EXPECT_EQ(w.renderer, nullptr);
        // Only the fixed start is compared, since the rest is SDL's own error text.
        EXPECT_EQ(err.rfind("kv3: SDL_CreateGPUDevice: ", 0), 0u) << err;
        EXPECT_EQ(err.back(), '\n');
        if (debug[0] == '1') {
            EXPECT_EQ(out.rfind("kv3: GPU: no device with validation (", 0), 0u) << out;
            EXPECT_NE(out.find("); without it\n"), std::string::npos) << out;
        } else {
            // The GPU line is printed only once a device exists, so a failure without validation
            // leaves standard output empty.
            EXPECT_EQ(out, "");
        }
    }
    unsetenv("KV3_GPU_DEBUG");
    SDL_Quit();
    SDL_ResetHint(SDL_HINT_GPU_DRIVER);
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

}  // namespace
