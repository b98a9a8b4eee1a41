// The Mech AI window on SDL's offscreen video with the software Vulkan
// device, over a fake mission: EDIT VEHICLES draws it over the frame, the
// mouse through SDL's events changes its page and presses Apply and Save.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "korv3/ai_editor/tests/ai_editor_fixture.h"
#include "offscreen_gpu.h"
#include "sdlfe/editor/editor_ui.h"
#include "upgrades/editor/editor.h"

namespace sdlfe {
namespace {

using korv3::ai_editor_state;

// Drives the real EditorUi with a GPU device but reads the results from the texture `target`
// instead of a screen. Clicks are aimed at positions taken from Dear ImGui's layout of the last
// drawn frame, so a frame has to be drawn before `tab` or `button` is asked for one.
class MechAiGpu : public kv3test::ai_editor::AiEditorFixture {
protected:
    void draw_frame() {
        // One command buffer carries both the clear and the editor's drawing, in that order. The
        // fence wait makes the texture's contents final before `texel` reads them.
        SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(s.device);
        SDL_GPUColorTargetInfo clear{};
        clear.texture = target;
        clear.clear_color = SDL_FColor{0.0f, 1.0f, 0.0f, 1.0f};
        clear.load_op = SDL_GPU_LOADOP_CLEAR;
        clear.store_op = SDL_GPU_STOREOP_STORE;
        // The pass draws nothing: beginning and ending it is enough to run the clear to opaque
        // green.
        SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cb, &clear, 1, nullptr));
        ui->frame(cb, target);
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cb);
        SDL_WaitForGPUFences(s.device, true, &fence, 1);
        SDL_ReleaseGPUFence(s.device, fence);
    }
    // A click at (x, y) as SDL reports it, a frame for each step, then the
    // editor's next frame step runs what it queued.
    void click(ImVec2 at) {
        // The pointer gets a frame of its own so that Dear ImGui knows what it hovers before the
        // press arrives. Press and release are also a frame apart, because a button fires on a
        // release over the item that was pressed.
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = SDL_GetWindowID(s.window);
        e.motion.x = at.x;
        e.motion.y = at.y;
        ui->event(e);
        draw_frame();
        SDL_Event b{};
        b.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        b.button.windowID = SDL_GetWindowID(s.window);
        b.button.button = SDL_BUTTON_LEFT;
        b.button.down = true;
        b.button.clicks = 1;
        b.button.x = at.x;
        b.button.y = at.y;
        ui->event(b);
        draw_frame();
        b.type = SDL_EVENT_MOUSE_BUTTON_UP;
        b.button.down = false;
        ui->event(b);
        draw_frame();
        korv3::editor_run_deferred();
    }
    // The middle of the first tab with that name, in screen coordinates. A tab's offset counts
    // from its bar's left edge: a bar at x 20 with a tab at offset 50 and width 30 gives 85.
    static ImVec2 tab(const char* name) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (int i = 0; i < g.TabBars.GetMapSize(); ++i) {
            ImGuiTabBar* bar = g.TabBars.TryGetMapData(i);
            // The pool keeps slots of removed tab bars, which come back as null.
            if (bar == nullptr) continue;
            for (ImGuiTabItem& t : bar->Tabs) {
                if (std::string(ImGui::TabBarGetTabName(bar, &t)) == name)
                    return ImVec2(bar->BarRect.Min.x + t.Offset + t.Width / 2,
                                  (bar->BarRect.Min.y + bar->BarRect.Max.y) / 2);
            }
        }
        // This marks the test as failed without ending it; the caller goes on with (0, 0).
        ADD_FAILURE() << "no tab " << name;
        return ImVec2();
    }
    // Finds a button by adding up the widths of those before it: with labels 40 and 50 wide,
    // padding 4 and spacing 8, index 2 starts 56 + 66 = 122 to the right of the content's start.
    // The height is that of the last line laid out, so the buttons must stay the window's last
    // line.
    static ImVec2 button(std::size_t index) {
        ImGuiWindow* w = ImGui::FindWindowByName("Mech AI");
        EXPECT_NE(w, nullptr);
        if (w == nullptr) return ImVec2();
        const ImGuiStyle& style = ImGui::GetStyle();
        float x = w->DC.CursorStartPos.x;
        for (std::size_t i = 0; i < index; ++i)
            x += ImGui::CalcTextSize(ai_editor_state->form.buttons[i].label.c_str()).x +
                 style.FramePadding.x * 2 + style.ItemSpacing.x;
        return ImVec2(x + 4.0f, w->DC.CursorPosPrevLine.y + 4.0f);
    }

    void SetUp() override {
        AiEditorFixture::SetUp();
        ASSERT_TRUE(s.ok) << s.why;
        ui = std::make_unique<EditorUi>(s.window, s.device, [] { return true; });
        // Must equal the format of `target` below, since a GPU pipeline is built for one colour
        // target format.
        ui->colour_format = SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
        info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
        info.width = kWidth;
        info.height = kHeight;
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        target = SDL_CreateGPUTexture(s.device, &info);
        ASSERT_NE(target, nullptr) << SDL_GetError();
    }
    // Also runs when SetUp stopped early, hence the null check. The device belongs to `s`, which
    // outlives this call, so the UI and the texture are released while it still exists.
    void TearDown() override {
        korv3::editor_windows().clear();
        ui.reset();
        if (target != nullptr) SDL_ReleaseGPUTexture(s.device, target);
        AiEditorFixture::TearDown();
    }

    // Window and texture share one size, so a mouse position and a texel have the same
    // coordinates.
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1000;
    testing::OffscreenWindow s{kWidth, kHeight};
    std::unique_ptr<EditorUi> ui;
    SDL_GPUTexture* target = nullptr;
};

TEST_F(MechAiGpu, EditVehiclesAPageApplyAndSave) {
    const korv3::EditorMenu& menu = korv3::editor_main_menu();
    for (int i = 0; i < menu.count; ++i)
        if (std::string(menu.rows[i].text) == " EDIT VEHICLES") menu.rows[i].command(0, menu);
    ASSERT_NE(ai_editor_state, nullptr);
    draw_frame();
    // A second frame, as Dear ImGui may hide a new window while it measures its size.
    draw_frame();
    ImGuiWindow* w = ImGui::FindWindowByName("Mech AI");
    ASSERT_NE(w, nullptr);
    // Drawn over the frame: inside the window the frame's green is covered.
    const ImVec2 inside(w->Pos.x + 8.0f, w->Pos.y + 40.0f);
    // A BGRA texel read as a little-endian number is 0xAARRGGBB; the mask drops alpha, leaving
    // 0x0000FF00 for the clear's green.
    EXPECT_NE(testing::texel(s.device, target, static_cast<std::uint32_t>(inside.x),
                             static_cast<std::uint32_t>(inside.y)) &
                  0x00FFFFFFu,
              0x0000FF00u);
    // The corner lies outside the window and must still show the frame beneath.
    EXPECT_EQ(testing::texel(s.device, target, 5, 5) & 0x00FFFFFFu, 0x0000FF00u);

    click(tab("p2"));
    // Pages count from 0, so "p2" is page 1.
    EXPECT_EQ(ai_editor_state->current_page, 1);
    korv3::editor_field(ai_editor_state->page_fields[1], 1284).text = "9";  // as typed into "Skin"
    draw_frame();
    click(button(1));  // Apply
    EXPECT_EQ(fake_.params[0].skin, 9);
    click(button(3));  // Save
    EXPECT_EQ(ai_editor_state->save_status, "saved into the copy");
}

}  // namespace
}  // namespace sdlfe
