// The GPU path once: Dear ImGui started for a window of SDL's offscreen video
// driver and the software Vulkan device, an editor window drawn over a frame
// whose earlier content stays where no window is.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "offscreen_gpu.h"
#include "sdlfe/editor/editor_ui.h"
#include "upgrades/editor/editor_form.h"

namespace sdlfe {
namespace {

using testing::OffscreenWindow;
using testing::texel;

TEST(EditorGpu, DrawsOverTheFrameWithoutClearingIt) {
    OffscreenWindow s;
    ASSERT_TRUE(s.ok) << s.why;
    bool on = true;
    EditorUi ui(s.window, s.device, [&] { return on; });
    ui.colour_format = SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
    korv3::editor_windows().clear();
    korv3::EditorForm form;
    form.title = "Over the game";
    korv3::FormField row;
    row.label = "a line of text";
    form.fields.push_back(row);
    form.buttons = {{"OK", {}}};
    korv3::editor_window_open(&form);

    // A target of the swapchain's format, cleared to one colour first.
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
    info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = 640;
    info.height = 480;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    SDL_GPUTexture* target = SDL_CreateGPUTexture(s.device, &info);
    ASSERT_NE(target, nullptr) << SDL_GetError();

    std::string out;
    for (int i = 0; i < 3; ++i) {
        SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(s.device);
        SDL_GPUColorTargetInfo clear{};
        clear.texture = target;
        clear.clear_color = SDL_FColor{0.0f, 1.0f, 0.0f, 1.0f};
        clear.load_op = SDL_GPU_LOADOP_CLEAR;
        clear.store_op = SDL_GPU_STOREOP_STORE;
        SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cb, &clear, 1, nullptr));
        ::testing::internal::CaptureStdout();
        ui.frame(cb, target);
        out += ::testing::internal::GetCapturedStdout();
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cb);
        SDL_WaitForGPUFences(s.device, true, &fence, 1);
        SDL_ReleaseGPUFence(s.device, fence);
    }
    EXPECT_TRUE(ui.started);
    // Said when the count of its lists changes, not every frame: the new
    // window may show from its second frame, once it has its size.
    EXPECT_EQ(out.rfind("kv3: the editor's dialogs drawn over the game (", 0), 0u) << out;
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_TRUE(out.ends_with("kv3: the editor's dialogs drawn over the game (1 lists)\n")) << out;

    const std::uint32_t outside = texel(s.device, target, 5, 5);
    const std::uint32_t inside = texel(s.device, target, 270, 60);
    EXPECT_EQ(outside & 0x00FFFFFFu, 0x0000FF00u) << std::hex << outside;
    EXPECT_NE(inside, outside) << std::hex << inside;

    // The mouse over an editor window is taken; away from every window it
    // goes on to the game.
    const auto draw_frame = [&] {
        SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(s.device);
        ui.frame(cb, target);
        SDL_SubmitGPUCommandBuffer(cb);
    };
    const auto motion = [&](float x, float y) {
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = SDL_GetWindowID(s.window);
        e.motion.x = x;
        e.motion.y = y;
        return e;
    };
    EXPECT_FALSE(ui.event(motion(600, 400)));
    draw_frame();
    EXPECT_FALSE(ui.event(motion(270, 60)));
    draw_frame();
    EXPECT_TRUE(ui.event(motion(272, 62)));
    EXPECT_TRUE(ui.event(motion(600, 400)));
    draw_frame();
    EXPECT_FALSE(ui.event(motion(601, 401)));
    SDL_Event other{};
    other.type = SDL_EVENT_WINDOW_EXPOSED;
    EXPECT_FALSE(ui.event(other));

    // Off: no event is taken, nothing drawn.
    on = false;
    SDL_Event key{};
    key.type = SDL_EVENT_KEY_DOWN;
    EXPECT_FALSE(ui.event(key));
    korv3::editor_windows().clear();
    SDL_ReleaseGPUTexture(s.device, target);
}

TEST(EditorGpu, WithoutAWindowOrDeviceNothingStarts) {
    EditorUi ui(nullptr, nullptr, [] { return true; });
    EXPECT_FALSE(ui.start());
    SDL_Event key{};
    key.type = SDL_EVENT_KEY_DOWN;
    EXPECT_FALSE(ui.event(key));
    ui.frame(nullptr, nullptr);
    EXPECT_FALSE(ui.started);
}

}  // namespace
}  // namespace sdlfe
