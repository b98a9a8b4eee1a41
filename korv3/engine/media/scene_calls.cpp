/*
 * Connects the engine modules to each other by filling their callback tables with small adapters,
 * and runs the camera pass that uses them. The fill functions write into tables shared by the
 * whole process, so a later fill overrides an earlier one and their order matters.
 * mission_models_reset resets the model state and then fills the drawing, scene and camera tables;
 * the puffer and light tables have fill functions of their own. For a debug view, draw_debug_view
 * places the first listed camera and renders it through a replaceable function, by default
 * camera_pass.
 */
#include "korv3/engine/media/scene_calls.h"

#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/flare.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/mission/view_helpers.h"
#include "korv3/settings/named_settings.h"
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

// Replaced through set_camera_render. With null installed, draw_debug_view still moves the camera,
// clears and ends the frame, but renders no scene.
CameraRender g_camera_render = &camera_pass;

// The viewer's sky: what the renderer clears to before the world is drawn.
constexpr std::uint32_t kSkyRed = 89;
constexpr std::uint32_t kSkyGreen = 115;
constexpr std::uint32_t kSkyBlue = 140;

}  // namespace

void set_camera_render(CameraRender render) {
    g_camera_render = render;
}

void draw_debug_view(const float* eye, float yaw, float pitch, platform::Render3D* renderer, float step) {
    // Only the first camera in the list is used. Without one the call returns before it touches
    // the counters, the clock or the renderer.
    const qcls::ListEntry* head = qcls::list_head(qcls::kListCamera);
    if (head == nullptr || head->node == nullptr) return;
    qcls::Node* camera = head->node;
    // The pitch changes sign and the yaw gets half a turn (pi) added: yaw 0 and pitch 0.5 set the
    // angles -0.5, 3.1415927 and 0.
    qcls::camera_set_rotate(camera, -pitch, yaw + 3.1415927f, 0.0f);
    qcls::camera_set_translate(camera, eye[0], eye[1], eye[2]);
    qcls::ClassState& counters = qcls::class_state();
    // Both counters and the step are updated before the render, so that the camera pass already
    // sees this frame's values.
    ++counters.frame_counter;
    ++counters.second_frame_counter;
    // A negative step leaves the clock's step as it was; zero is stored like any other value.
    if (step >= 0.0f) game_clock.step = step;
    if (renderer != nullptr) renderer->clear(1, kSkyRed, kSkyGreen, kSkyBlue);
    if (g_camera_render != nullptr) g_camera_render(camera, 0);
    if (renderer != nullptr) renderer->end_frame();
}

void fill_scene_table() {
    qcls::SceneCallbacks& table = qcls::scene_callbacks();
    // The adapters ignore their first argument, so no user data is needed.
    table.user = nullptr;
    table.bring_up_to_date = &scene_node_update;
    table.scene_update = &scene_lists_pass;
    table.update_pass = &scene_update_list_pass;
}

void camera_scene_begin() {
    qvid::scene_begin();
}

void camera_scene_end() {
    qvid::scene_end();
}

void camera_flush_sorted_polys() {
    qvid::flush_transparent();
}

void camera_flush_overlay() {
    qvid::flush_overwrite();
}

void camera_flush_polygons() {
    // This slot is served by the screen quad, unlike the two flushes above, which empty the
    // transparent and overwrite output.
    qvid::draw_screen_quad();
}

std::int32_t camera_environment_pass(std::int32_t value) {
    return qmod::environment_camera_pass(value);
}

// The answer is 0 whether or not there was a world to update.
std::int32_t camera_world_sounds(std::uint64_t, qcls::Node* world) {
    if (world != nullptr) qcls::world_sounds_update(world);
    return 0;
}

float camera_listener_speed(std::uint64_t) {
    return qsnd::speed_of_sound();
}

std::int32_t camera_listener(std::uint64_t, const float* orientation, const float* values) {
    return qsnd::set_listener(orientation, values);
}

qcls::Node* puffer_node_create(void*, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    return qcls::object3d_create();
}

std::int32_t puffer_node_priority(void*, qcls::Node* node, std::uint32_t priority) {
    return qcls::node_set_action_priority(node, priority);
}

std::int32_t puffer_node_action(void*, qcls::Node* node, void (*action)(qcls::Node*)) {
    // The action passed in is only tested for null: any function at all installs
    // qmod::puffers_tick, and null passes null on.
    return qcls::node_set_action_callback(node, action != nullptr ? &qmod::puffers_tick : nullptr);
}

std::int32_t puffer_node_delete(void*, qcls::Node* node) {
    return qcls::node_delete(node);
}

namespace {

// The graphics flags read the game's named 32-bit settings in place.
const std::int32_t* setting_word(const char* name) {
    const NamedSetting* setting = find_setting(name);
    // Callers get null for an unknown name, a setting without storage or a kind above 1, so they
    // must be ready for it.
    if (setting == nullptr || setting->storage == nullptr || setting->kind > 1) return nullptr;
    // Reading a 32-bit integer through a misaligned address is undefined, so such storage is
    // turned down as well.
    if (reinterpret_cast<std::uintptr_t>(setting->storage) % alignof(std::int32_t) != 0) return nullptr;
    return reinterpret_cast<const std::int32_t*>(setting->storage);
}

}  // namespace

void fill_camera_draw_table() {
    // The reset comes before the lookup and the callbacks are installed, so it cannot undo them.
    qmod::drawing_reset();
    qmod::set_setting_lookup(&setting_word);
    qmod::CameraDrawCallbacks& table = qmod::camera_draw_callbacks();
    table.hook_data = nullptr;
    table.cull_test = nullptr;
    table.gather = &qmod::shadow_gather;
    table.rotate = &qmod::shadow_transform_slopes;
    table.keep_window = &qmod::shadow_filter_window;
}

void mission_scene_reset() {
    qcls::scene_reset();
    qmath::matrix_stack_reset();
}

// Clears materials, models and fog first and only then installs the output and the callback
// tables, so that no reset here runs over a fresh setting.
void mission_models_reset() {
    qmod::materials_clear();
    qmod::models_reset();
    qvid::reset_fog();
    // Drawing goes through the 3D output from here on: the fog and light
    // colours reach it and the texture slots upload their images.
    qvid::fog_state().accelerated = 1;
    qvid::install_draw_ops();
    qvid::install_scene_callbacks(nullptr);
    qcls::current_camera()->current = nullptr;
    fill_camera_draw_table();
    fill_scene_table();
    fill_mission_camera_table();
}

// Copies the first four bytes of the surface field of the first hit under the position into zones,
// which needs room for four bytes. An answer of 0 means that zones was not written.
std::int32_t camera_zone_lookup(std::uint64_t, qcls::Node* world, const float* position, std::uint8_t* zones) {
    if (world == nullptr || position == nullptr || zones == nullptr) return 0;
    qcls::DiResults results;
    (void)qcls::di_point_highest(world, position, &results);
    // hits[0] is read only once the count shows that there is a hit.
    if (results.count == 0) return 0;
    std::memcpy(zones, &results.hits[0].surface, 4);
    return 1;
}

void fill_mission_camera_table() {
    // This must come first: it replaces nearly the whole table, and would wipe the sound calls and
    // the zone lookup if it ran after them.
    fill_viewer_camera_table();
    (void)add_camera_sound_calls();
    // The camera's zones are those of the ground under it; the frame step and
    // the window outline keep the reporting defaults the mission start fills.
    qcls::camera_callbacks().zone_lookup = &camera_zone_lookup;
}

int camera_pass(qcls::Node* camera, int frame_step_switch) {
    // The list starts empty with each pass, so the flare pass sees only the
    // points this camera's scene recorded and the list never fills up.
    qmod::flare_clear();
    // The scene is drawn before the flares because drawing it records the points that draw_flares
    // shows. The answer is the scene's; that of the flares is dropped.
    const int answer = qmod::draw_camera_tiled(camera, frame_step_switch);
    qcls::CameraData* data = camera != nullptr ? qcls::camera_data(camera) : nullptr;
    if (data != nullptr) (void)qmod::draw_flares(data, 0);
    return answer;
}

void fill_world_env_lights() {
    qmod::WorldEnv& table = qmod::world_env();
    table.light_get_orientation = &qcls::light_get_orientation;
    table.light_set_orientation = &qcls::light_set_orientation;
    table.light_set_ambient = &qcls::light_set_ambient;
    table.light_set_diffuse = &qcls::light_set_diffuse;
}

namespace {

// Puffs and flares reach the screen sprite here; the sprite output names a
// texture by its slot number counted from 1 (0: none).
void draw_sprite(float x, float y, float rhw, float half_size, qimg::TextureSlot* texture, float alpha,
                 bool coloured) {
    const qimg::TextureTable& table = qimg::texture_slots();
    std::int32_t number = 0;
    // A texture outside the slot array, null included, keeps number 0. A pointer to slots[2] gives
    // 3.
    if (texture >= table.slots && texture < table.slots + qimg::kMaxTextureSlots) {
        number = static_cast<std::int32_t>(texture - table.slots) + 1;
    }
    // The cast cuts off the fraction: an alpha of 0.5 gives 127.5 and so 127, while 1.0 gives 255.
    const auto a = static_cast<std::int32_t>(alpha * 255.0f);
    screen_sprite(x, y, rhw, half_size, number, a, coloured);
}

}  // namespace

// Fills both puffer tables, the node calls and the position queries, and sends sprites to
// draw_sprite.
void fill_puffer_host() {
    qmod::PufferHost& table = qmod::puffer_host();
    table.create = &puffer_node_create;
    table.set_priority = &puffer_node_priority;
    table.set_action = &puffer_node_action;
    table.release = &puffer_node_delete;
    qmod::PufferScene& scene = qmod::puffer_scene();
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    scene.world_angles = [](qcls::Node* node, float* out) -> std::int32_t { return qcls::node_world_angles(node, out); };
    scene.world_position = [](qcls::Node* node, float* out) -> std::int32_t {
        return qcls::node_world_position(node, out);
    };
    // sprite_entry returns a reference, so this assignment replaces the installed function itself.
    qmod::sprite_entry() = &draw_sprite;
}

void fill_viewer_puffer_host() {
    // Only the create call is set; the other entries keep what they held.
    qmod::puffer_host().create = &puffer_node_create;
}

void fill_viewer_camera_table() {
    qcls::CameraCallbacks& table = qcls::camera_callbacks();
    // Built as a fresh table and copied over the old one at the end. Slots 13 and 14 are carried
    // across; any other slot not set below, such as the sounds and the zone lookup, returns to its
    // initial value.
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

// Adds three calls to the table in place and leaves the rest alone, so it belongs after
// fill_viewer_camera_table. The returned reference lets a caller go on filling the same table.
qcls::CameraCallbacks& add_camera_sound_calls() {
    qcls::CameraCallbacks& table = qcls::camera_callbacks();
    table.world_sounds = &camera_world_sounds;
    table.listener_speed = &camera_listener_speed;
    table.listener = &camera_listener;
    return table;
}

}  // namespace korv3
