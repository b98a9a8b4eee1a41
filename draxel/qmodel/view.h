#pragma once
// The view record's draw switch, and the camera draw callbacks: the game's
// record through which the camera draw pass asks whether an outer node may be
// drawn and steers the projected shadows. The world loader and the mission
// start empty the first two slots and give the last three the shadow
// module's defaults.
//
// Main thread only.

#include <cstdint>

namespace qmod {

// The view record of the node drawing. Here is its shadow switch, the draw
// switch through which the game turns projected shadows on (1 while they are
// cast); the record's other fields come with the node drawing.
struct ViewParams {
    std::int32_t shadow_switch = 0;
};
ViewParams& view_params();
// The address of the shadow switch.
std::int32_t* view_draw_switch();
void view_set_shadow_switch(std::int32_t value);

struct CameraDrawCallbacks {
    // Handed first to every callback.
    void* hook_data = nullptr;
    // Asked for the nodes of the outer rings: non-zero lets the node be drawn.
    int (*cull_test)(void* hook_data, float x, float y, float z, float radius) = nullptr;
    // Before each camera's walk while shadows are cast: collect the shadows.
    void (*gather)(void* hook_data) = nullptr;
    // Right after gather: turn their light slopes into camera space.
    void (*rotate)(void* hook_data) = nullptr;
    // For each area cell the walk enters while shadows are cast; the box is
    // its minimum corner x, y, z, then its maximum corner.
    void (*keep_window)(void* hook_data, const float* box) = nullptr;
};

CameraDrawCallbacks& camera_draw_callbacks();

// The cull test's answer for the sphere (centre: three floats), or 1 while
// the game has set no test.
int camera_before_node(const float* centre, float radius);

}  // namespace qmod
