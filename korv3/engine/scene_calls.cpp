/*
 * Functions stored in the qcls scene and camera call tables, which pass each call on to qcls or to
 * a routine held in one shared SceneOwnerCalls record. The record is read at the moment of each
 * call, so its owners may fill it before or after the tables are set. fill_viewer_camera_table
 * must run before add_camera_sound_calls, since it would empty the sound entries again.
 * draw_debug_view draws a frame through a separate pointer, set by set_camera_render.
 */
#include "korv3/engine/scene_calls.h"

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/light_sound.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_clock.h"
#include "platform/render3d.h"

namespace korv3 {

void scene_node_update(void*, qcls::Node* node) {
    if (node != nullptr) qcls::node_update_dirty(node);
}

void scene_lists_pass(void*) {
    qcls::scene_update();
}

void scene_update_list_pass(void*) {
    qcls::update_pass();
}

namespace {

CameraRender g_camera_render = nullptr;

// The viewer's sky: what the renderer clears to before the world is drawn.
constexpr std::uint32_t kSkyRed = 89;
constexpr std::uint32_t kSkyGreen = 115;
constexpr std::uint32_t kSkyBlue = 140;

}  // namespace

void set_camera_render(CameraRender render) {
    g_camera_render = render;
}

void draw_debug_view(const float* eye, float yaw, float pitch, platform::Render3D* renderer, float step) {
    const qcls::ListEntry* head = qcls::list_head(qcls::kListCamera);
    if (head == nullptr || head->node == nullptr) return;
    qcls::Node* camera = head->node;
    // Pitch changes sign and yaw gains half a turn: yaw 0 and pitch 0.25 give the angles (-0.25,
    // 3.1415927, 0).
    qcls::camera_set_rotate(camera, -pitch, yaw + 3.1415927f, 0.0f);
    qcls::camera_set_translate(camera, eye[0], eye[1], eye[2]);
    // Bound by reference, so the increments reach the shared state, and they come before the
    // render so that the pass sees the new counts.
    qcls::ClassState& counters = qcls::class_state();
    ++counters.frame_counter;
    ++counters.second_frame_counter;
    // A step of 0 is stored too; a negative one such as -1 leaves the clock's earlier step in
    // place.
    if (step >= 0.0f) game_clock.step = step;
    if (renderer != nullptr) renderer->clear(1, kSkyRed, kSkyGreen, kSkyBlue);
    // Without a renderer only the clear and the frame end are skipped: the camera has still moved
    // and this pass still runs.
    if (g_camera_render != nullptr) g_camera_render(camera, 0);
    if (renderer != nullptr) renderer->end_frame();
}

void fill_scene_table() {
    qcls::SceneCallbacks& table = qcls::scene_callbacks();
    table.user = nullptr;
    table.bring_up_to_date = &scene_node_update;
    table.scene_update = &scene_lists_pass;
    table.update_pass = &scene_update_list_pass;
}

SceneOwnerCalls& scene_owner_calls() {
    // Built on the first call with its routines null, so it can be filled during static
    // initialisation in any order.
    static SceneOwnerCalls calls;
    return calls;
}

void camera_scene_begin() {
    if (auto f = scene_owner_calls().scene_begin) f();
}

void camera_scene_end() {
    if (auto f = scene_owner_calls().scene_end) f();
}

void camera_flush_sorted_polys() {
    if (auto f = scene_owner_calls().flush_sorted_polys) f();
}

void camera_flush_overlay() {
    if (auto f = scene_owner_calls().flush_overlay) f();
}

void camera_flush_polygons() {
    if (auto f = scene_owner_calls().flush_polygons) f();
}

std::int32_t camera_environment_pass(std::int32_t value) {
    auto f = scene_owner_calls().environment_camera_pass;
    return f != nullptr ? f(value) : 0;
}

std::int32_t camera_world_sounds(std::uint64_t, qcls::Node* world) {
    // Goes straight to qcls and needs no routine in the record.
    if (world != nullptr) qcls::world_sounds_update(world);
    return 0;
}

float camera_listener_speed(std::uint64_t) {
    auto f = scene_owner_calls().max_listener_speed;
    return f != nullptr ? f() : 0.0f;
}

std::int32_t camera_listener(std::uint64_t, const float* orientation, const float* values) {
    if (auto f = scene_owner_calls().set_listener) f(orientation, values);
    // The answer is 1 even when no listener routine is set.
    return 1;
}

qcls::Node* puffer_node_create() {
    return qcls::object3d_create();
}

std::int32_t puffer_node_priority(void*, qcls::Node* node, std::uint32_t priority) {
    return qcls::node_set_action_priority(node, priority);
}

std::int32_t puffer_node_action(void*, qcls::Node* node, void (*callback)(qcls::Node*)) {
    // The callback is only tested for null; its address is never stored.
    return qcls::node_set_action_callback(node, callback != nullptr ? &puffer_frame_step : nullptr);
}

std::int32_t puffer_node_delete(void*, qcls::Node* node) {
    return qcls::node_delete(node);
}

void puffer_frame_step(qcls::Node*) {
    if (auto f = scene_owner_calls().puffers_step) f();
}

void fill_viewer_camera_table() {
    qcls::CameraCallbacks& table = qcls::camera_callbacks();
    // Built aside from the live table: entries not assigned below end up empty, and slots 13 and
    // 14 are copied before the assignment overwrites them.
    qcls::CameraCallbacks cleared{};
    cleared.slot_13 = table.slot_13;
    cleared.slot_14 = table.slot_14;
    cleared.scene_begin = &camera_scene_begin;
    cleared.scene_end = &camera_scene_end;
    cleared.flush_sorted_polys = &camera_flush_sorted_polys;
    cleared.flush_overlay = &camera_flush_overlay;
    cleared.flush_polygons = &camera_flush_polygons;
    cleared.environment_pass = &camera_environment_pass;
    table = cleared;
}

qcls::CameraCallbacks& add_camera_sound_calls() {
    // Edits the live table in place, so the drawing entries stay as they were.
    qcls::CameraCallbacks& table = qcls::camera_callbacks();
    table.world_sounds = &camera_world_sounds;
    table.listener_speed = &camera_listener_speed;
    table.listener = &camera_listener;
    return table;
}

}  // namespace korv3
