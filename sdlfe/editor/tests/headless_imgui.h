#pragma once
// Dear ImGui's own context without a GPU or a window: a fixed display size,
// input scripted through its event queue, textures marked as uploaded.

#include <functional>

#include "imgui.h"
#include "imgui_internal.h"

namespace sdlfe::testing {

class HeadlessImgui {
public:
    HeadlessImgui() {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 720.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ImGui::StyleColorsDark();
    }
    ~HeadlessImgui() { ImGui::DestroyContext(context_); }
    HeadlessImgui(const HeadlessImgui&) = delete;
    HeadlessImgui& operator=(const HeadlessImgui&) = delete;

    // One frame with `draw` as its content.
    void frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        // Nothing is uploaded: every texture request counts as done.
        for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
            if (tex->Status == ImTextureStatus_WantCreate) {
                tex->SetTexID(static_cast<ImTextureID>(1));
                tex->SetStatus(ImTextureStatus_OK);
            } else if (tex->Status == ImTextureStatus_WantUpdates) {
                tex->SetStatus(ImTextureStatus_OK);
            } else if (tex->Status == ImTextureStatus_WantDestroy) {
                tex->SetTexID(ImTextureID_Invalid);
                tex->SetStatus(ImTextureStatus_Destroyed);
            }
        }
    }

    static void move_to(float x, float y) { ImGui::GetIO().AddMousePosEvent(x, y); }
    static void button(bool down) { ImGui::GetIO().AddMouseButtonEvent(0, down); }
    static void type(const char* text) { ImGui::GetIO().AddInputCharactersUTF8(text); }
    static void key(ImGuiKey k, bool down) { ImGui::GetIO().AddKeyEvent(k, down); }

    // The window of that title (null when Dear ImGui has none).
    static ImGuiWindow* window(const char* title) { return ImGui::FindWindowByName(title); }

private:
    ImGuiContext* context_ = nullptr;
};

}  // namespace sdlfe::testing
