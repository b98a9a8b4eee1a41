#include "korv3/engine/scene_calls.h"

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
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
    qcls::camera_set_rotate(camera, -pitch, yaw + 3.1415927f, 0.0f);
    qcls::camera_set_translate(camera, eye[0], eye[1], eye[2]);
    qcls::ClassState& counters = qcls::class_state();
    ++counters.frame_counter;
    ++counters.second_frame_counter;
    if (step >= 0.0f) game_clock.step = step;
    if (renderer != nullptr) renderer->clear(1, kSkyRed, kSkyGreen, kSkyBlue);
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

}  // namespace korv3
