#pragma once
// The game's forwarders in the scene module's call table: bringing a node's
// pending update in, the per-frame list passes and the update list's pass.
// The mission's scene reset and the world viewer's loader store them; the
// same bodies serve the facade's and other hook tables' operations.

namespace qcls {
struct Node;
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
