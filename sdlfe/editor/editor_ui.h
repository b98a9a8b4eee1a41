#pragma once
// The in-game editor's windows drawn with Dear ImGui over the game's frame.
// EditorUi starts Dear ImGui the first time the editor is on, takes the
// window's events that Dear ImGui wants while the editor is on, and once per
// presented frame draws the open editor forms over the swapchain image;
// draw_editor_windows is a frame's content (one widget per row kind; what the
// user does is queued for the editor's next frame step, never run here).
//
// Main thread only.

#include <functional>

#include "upgrades/editor/editor_form.h"

struct SDL_Window;
struct SDL_GPUDevice;
struct SDL_GPUCommandBuffer;
struct SDL_GPUTexture;
union SDL_Event;

namespace sdlfe {

class EditorUi {
public:
    EditorUi(SDL_Window* window, SDL_GPUDevice* device, std::function<bool()> active);
    EditorUi(const EditorUi&) = delete;
    EditorUi& operator=(const EditorUi&) = delete;
    // Shuts the renderer backend, the platform backend and the context down
    // when they were started.
    ~EditorUi();

    // Starts Dear ImGui on first use; false without a window or a device, or
    // when a backend does not start.
    bool start();
    // True when the editor takes the event (the game's input must not see it).
    bool event(const SDL_Event& event);
    // Draws the editor windows over the swapchain image; the command buffer
    // is outside any render pass.
    void frame(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* swapchain);

    std::function<void()> draw;
    SDL_Window* window = nullptr;
    SDL_GPUDevice* device = nullptr;
    std::function<bool()> active;
    bool started = false;
    // The count of dialog lists last said in the log (-1: none said yet): a
    // window opening or closing is said once each time the count changes.
    int logged_lists = -1;
    // The colour format the renderer backend draws in (an SDL_GPUTextureFormat);
    // 0 takes the window's swapchain format as SDL reports it. Set for a
    // window that is not claimed for the device (drawing into a texture).
    int colour_format = 0;
};

// The content of one Dear ImGui frame: every form of the open list, then the
// tip of the old menu row under the pointer.
void draw_editor_windows();
// Gives the draw list what the frame just rendered showed (its windows as
// panels, their titles and the rows' and buttons' words), `drawer` naming the
// view; a row a later window covers is left out. Nothing unless a test door
// has the list recording.
void place_editor_windows(const void* drawer);
// One entry of a tree row and, while it is open, its subtree.
void draw_tree_node(korv3::FormTreeNode& node);

}  // namespace sdlfe
