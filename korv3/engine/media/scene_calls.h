#pragma once
// The engine's media/ folder: screenshots, replaced pictures, model
// shadows and the scene modules' calls. It includes base/ and calls/.
//
// The game's entries in the engine modules' scene tables: the scene module's
// (a node's pending update, the per-frame list passes, the update list's
// pass), the camera pass's (the scene bracket, the flushes, the environment
// and the sound listener), the camera draw pass's shadow selections, the world
// environment's sunlight calls and the particle puffers' host functions. The
// mission's scene reset and world set-up and the world viewer's loader store
// them; the same bodies serve the facade's and other hook tables' operations.

#include <cstdint>

namespace qcls {
struct Node;
struct CameraCallbacks;
}  // namespace qcls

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

// The camera table's forwarders (the table's user data is not used).
void camera_scene_begin();                                 // entry 1: the nested scene begin
void camera_scene_end();                                   // entry 2: its end
void camera_flush_sorted_polys();                          // entry 3: translucent, back to front
void camera_flush_overlay();                               // entry 4: drawn over, no depth test
void camera_flush_polygons();                              // entry 5: the pending screen tint
std::int32_t camera_environment_pass(std::int32_t value);  // entry 6
std::int32_t camera_world_sounds(std::uint64_t user, qcls::Node* world);  // entry 8: answers 0
float camera_listener_speed(std::uint64_t user);                          // entry 11: the speed of sound
// Entry 12: the camera's world matrix (four rows of three) and velocity
// become the sound listener's; answers 1.
std::int32_t camera_listener(std::uint64_t user, const float* orientation, const float* values);

// The particle puffers' host functions (entries 1 to 4; the host context and
// the creation's three values are not used).
qcls::Node* puffer_node_create(void* host, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
std::int32_t puffer_node_priority(void* host, qcls::Node* node, std::uint32_t priority);
// Any action but none installs the puffers' own tick, so the puffers never
// run an action they were handed; none clears the node's action.
std::int32_t puffer_node_action(void* host, qcls::Node* node, void (*action)(qcls::Node*));
std::int32_t puffer_node_delete(void* host, qcls::Node* node);

// The mission's scene reset and the world viewer's load: the drawing is reset
// (the view record, the zone tests on with an open list, the draw walk's
// stacks, and the node draw hook's routine the node drawing's), and the camera
// draw table's hook data and cull test are emptied and its gather, rotate and
// keep window entries get the shadow list's own routines.
void fill_camera_draw_table();

// The mission's world set-up and the world viewer's load: the world
// environment's entries 10 to 13 (the sunlight's orientation, ambient and
// diffuse) get the scene's light routines; the other entries keep theirs.
void fill_world_env_lights();

// The mission's world set-up: the puffers' host entries 1 to 4 get the
// forwarders above; the host context and the world angle and position entries
// keep theirs. The puffers' scene defaults get the scene's world angles and
// position, and the sprite entry of puffs and flares the screen sprite.
void fill_puffer_host();
// The world viewer's load: entry 1 (the tick node's creation) alone.
void fill_viewer_puffer_host();

// The mission's scene reset before a world is read: the node pool and the
// scene lists emptied, the matrix stack at depth 0.
void mission_scene_reset();

// The mission's model reset before a world is read: the materials and models
// emptied, the fog cleared, the video module's draw operations and scene
// callbacks installed, the drawing reset with the node drawing as the node
// draw routine, the current camera forgotten, and the scene, camera draw and
// camera tables filled (fill_scene_table, fill_camera_draw_table,
// fill_mission_camera_table).
void mission_models_reset();
// The camera table's zone entry: the zone word of the ground hit under the
// position, 1 when there is one; 0 and nothing written otherwise.
std::int32_t camera_zone_lookup(std::uint64_t user, qcls::Node* world, const float* position, std::uint8_t* zones);

// The mission's camera table: entries 0 to 12 emptied, 1 to 6 and the sound
// entries 8, 11 and 12 filled as the viewer's are; 13 and 14 keep what they
// hold. Entry 9 (the ground's zone) joins with the mission set-up's callbacks.
void fill_mission_camera_table();

// A camera's frame: the flare list emptied, the tiled pass through the camera
// (with the frame-step switch), then the flare pass of the points it recorded.
int camera_pass(qcls::Node* camera, int frame_step_switch);

// The world viewer's load: entries 0 to 12 of the camera table are emptied
// and entries 1 to 6 get the forwarders above; 13 and 14 keep what they hold.
void fill_viewer_camera_table();

// Once the viewer's world has loaded: entries 8, 11 and 12 get the sound
// forwarders; answers the table.
qcls::CameraCallbacks& add_camera_sound_calls();

// The camera draw pass through which the world viewer renders its world
// (camera node, flag): camera_pass unless another is set; with none the
// viewer's frames show only the clear colour.
using CameraRender = int (*)(qcls::Node* camera, int flag);
void set_camera_render(CameraRender render);

// One frame of the world viewer: the scene's first camera looks from the eye
// point (three floats) with the yaw and pitch in radians, the scene's frame
// counters go on, a step that is not negative becomes the game clock's frame
// step, and the renderer clears to the viewer's sky colour, renders and ends
// the frame. Nothing happens while the scene has no camera.
void draw_debug_view(const float* eye, float yaw, float pitch, platform::Render3D* renderer, float step);

}  // namespace korv3
