#pragma once
// A GPU device (and, when asked, a window claimed for it) for tests on this
// machine's software Vulkan. Without a window SDL's offscreen video driver is
// used and nothing needs a display; a window needs one (the test command runs
// under a virtual display). Where there is no display the window tests skip,
// unless KV3_REQUIRE_DISPLAY is set (the test command sets it), then they fail.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/program_run.h"

namespace sdlfe::test {

using kv3test::display_present;
using kv3test::display_required;

// Asks the display for a new window size and waits until it is in place. One
// SDL_SyncWindow waits only a short while for the display's answer, which a
// machine busy with other tests can miss; each further sync waits again.
inline bool resize_window(SDL_Window* window, int width, int height) {
    SDL_SetWindowSize(window, width, height);
    for (int tries = 0; tries < 50; ++tries) {
        SDL_SyncWindow(window);
        int w = 0;
        int h = 0;
        if (SDL_GetWindowSize(window, &w, &h) && w == width && h == height) return true;
    }
    return false;
}

class GpuSession {
public:
    // Starts SDL's video (offscreen without a window) and makes a device that
    // takes SPIR-V; with `window_width` > 0 also a hidden window of that size
    // claimed for the device.
    explicit GpuSession(int window_width = 0, int window_height = 0) {
        if (window_width <= 0) {
            SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        }
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            why = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        inited_ = true;
        device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
        if (device == nullptr) {
            why = std::string("SDL_CreateGPUDevice: ") + SDL_GetError();
            return;
        }
        if (window_width > 0) {
            window = SDL_CreateWindow("kv3 test", window_width, window_height, SDL_WINDOW_HIDDEN);
            if (window == nullptr || !SDL_ClaimWindowForGPUDevice(device, window)) {
                why = std::string("window: ") + SDL_GetError();
                return;
            }
            claimed_ = true;
        }
        ok = true;
    }
    GpuSession(const GpuSession&) = delete;
    GpuSession& operator=(const GpuSession&) = delete;
    ~GpuSession() {
        if (claimed_) {
            SDL_ReleaseWindowFromGPUDevice(device, window);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        if (device != nullptr) {
            SDL_DestroyGPUDevice(device);
        }
        if (inited_) {
            SDL_Quit();
        }
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    }

    SDL_GPUDevice* device = nullptr;
    SDL_Window* window = nullptr;
    bool ok = false;
    std::string why;

private:
    bool inited_ = false;
    bool claimed_ = false;
};

}  // namespace sdlfe::test

// Opens a session with a window or skips (fails when a display is required).
#define KV3_GPU_WINDOW_SESSION(name, w, h)                          \
    if (!::sdlfe::test::display_present()) {                        \
        if (::sdlfe::test::display_required()) {                    \
            FAIL() << "no display, and KV3_REQUIRE_DISPLAY is set"; \
        }                                                           \
        GTEST_SKIP() << "no display; run under xvfb-run";           \
    }                                                               \
    ::sdlfe::test::GpuSession name(w, h);                           \
    ASSERT_TRUE(name.ok) << name.why

#define KV3_GPU_OFFSCREEN_SESSION(name) \
    ::sdlfe::test::GpuSession name;     \
    ASSERT_TRUE(name.ok) << name.why
