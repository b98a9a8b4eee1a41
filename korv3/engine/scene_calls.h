#pragma once
// The game's forwarders in the scene module's call table: bringing a node's
// pending update in, the per-frame list passes and the update list's pass.
// The mission's scene reset and the world viewer's loader store them; the
// same bodies serve the facade's and other hook tables' operations.

#include <cstdint>

namespace qcls {
struct Node;
struct CameraCallbacks;
}

namespace platform {
class Render3D;
}

namespace korv3 {

// Entry 1: the node's pending update (the table's user data is not used).
void scene_node_update(void* user, qcls::Node* node);
// Entry 2: the sequence and animation list passes, then the update list.
void scene_lists_pass(void* user);
// Entry 3: the update list's pass.
void scene_update_list_pass(void* user);

// Stores entry 0 (the user data) as null and entries 1 to 3 as above.
void fill_scene_table();

// The drawing, environment and listener routines that the camera table's
// entries forward to. Their owners (the video back end, the model module's
// environment pass and the sound module's listener) fill this record when
// they are built; an empty routine makes its forwarder do nothing and answer 0.
struct SceneOwnerCalls {
    void (*scene_begin)() = nullptr;
    void (*scene_end)() = nullptr;
    void (*flush_sorted_polys)() = nullptr;
    void (*flush_overlay)() = nullptr;
    void (*flush_polygons)() = nullptr;
    std::int32_t (*environment_camera_pass)(std::int32_t value) = nullptr;
    float (*max_listener_speed)() = nullptr;
    void (*set_listener)(const float* orientation, const float* values) = nullptr;
    void (*puffers_step)() = nullptr;  // the particle puffers' frame step
};
SceneOwnerCalls& scene_owner_calls();

// The camera table's forwarders (the table's user data is not used).
void camera_scene_begin();                                              // entry 1
void camera_scene_end();                                                // entry 2
void camera_flush_sorted_polys();                                       // entry 3: back to front
void camera_flush_overlay();                                            // entry 4
void camera_flush_polygons();                                           // entry 5: the pending batch
std::int32_t camera_environment_pass(std::int32_t value);               // entry 6
std::int32_t camera_world_sounds(std::uint64_t user, qcls::Node* world);  // entry 8: answers 0
float camera_listener_speed(std::uint64_t user);                        // entry 11
std::int32_t camera_listener(std::uint64_t user, const float* orientation, const float* values);  // 12: 1

// The particle puffers' node calls (entries 1 to 4; the user data is not used).
qcls::Node* puffer_node_create();                                             // a new object3d node
std::int32_t puffer_node_priority(void* user, qcls::Node* node, std::uint32_t priority);
// Any callback but none installs the puffers' own frame step (below), so the
// puffers never run a step they were handed; none clears the node's action.
std::int32_t puffer_node_action(void* user, qcls::Node* node, void (*callback)(qcls::Node*));
std::int32_t puffer_node_delete(void* user, qcls::Node* node);
// The action installed on a puffer node: the puffers' frame step.
void puffer_frame_step(qcls::Node* node);

// The world viewer's load: entries 0 to 12 of the camera table are emptied
// and entries 1 to 6 get the forwarders above; 13 and 14 keep what they hold.
void fill_viewer_camera_table();

// Once the viewer's world has loaded: entries 8, 11 and 12 get the sound
// forwarders; answers the table.
qcls::CameraCallbacks& add_camera_sound_calls();

// The camera draw pass through which the world viewer renders its world
// (camera node, flag); none until the scene's camera pass is installed, and
// then the viewer's frames show only the clear colour.
using CameraRender = int (*)(qcls::Node* camera, int flag);
void set_camera_render(CameraRender render);

// One frame of the world viewer: the scene's first camera looks from the eye
// point (three floats) with the yaw and pitch in radians, the scene's frame
// counters go on, a step that is not negative becomes the game clock's frame
// step, and the renderer clears to the viewer's sky colour, renders and ends
// the frame. Nothing happens while the scene has no camera.
void draw_debug_view(const float* eye, float yaw, float pitch, platform::Render3D* renderer, float step);

}  // namespace korv3
