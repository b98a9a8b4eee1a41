/*
 * Supplies the editor's default link to the game and the slot through which another implementation
 * replaces it. The operation list is included twice, first to build the table and then to generate
 * default bodies; the operations marked as own are written out by hand between. Those ask the
 * engine modules, return a neutral value or report that the operation is missing.
 */
#include "upgrades/editor/editor_hooks.h"

#include <cstdio>

#include "draxel/qin/command_map.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qmodel/frame_step.h"
#include "draxel/qtwod/host.h"
#include "upgrades/editor/editor.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "upgrades/editor/editor_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Slots 2 to 26 make 26 - 2 + 1 = 25; adding an operation to the list means changing this number
// too.
static_assert(kOperationCount == 25, "the editor hooks have 25 operations, slots 2 to 26");

// Constant initialisation makes both objects ready before any dynamic initialiser runs, so hooks
// can be fetched or installed from one.
constinit EditorHooks g_default_hooks;
constinit qgame::HookSlot<EditorHooks> g_hooks{&g_default_hooks};

}  // namespace

EditorHooks* editor_hooks() {
    return g_hooks.get();
}

void set_editor_hooks(EditorHooks* hooks) {
    g_hooks.install(hooks);
}

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(EditorHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "upgrades/editor/editor_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

qin::MouseRecord* EditorHooks::pointer_state(qin::MouseRecord* out) {
    if (out != nullptr) *out = qin::button_state();
    return out;
}
std::uint32_t EditorHooks::command_state(std::int32_t command) {
    return qin::command_state(command);
}
void EditorHooks::clear_input() {
    // Both devices are cleared, since the choose command is bound to a key and to a mouse button.
    qin::keyboard_flush();
    qin::mouse_reset();
}
void EditorHooks::push_command_map() {
    qin::command_map_push(nullptr);
}
void EditorHooks::pop_command_map() {
    qin::command_map_pop();
}
std::int32_t EditorHooks::bind_command(std::int32_t command, std::int32_t key, std::int32_t mouse_button) {
    // The engine takes the key first and the command second, the reverse of this method. Only the
    // mouse binding's result is returned.
    qin::set_command_key(key, command);
    return static_cast<std::int32_t>(qin::set_command_mouse_button(mouse_button, command));
}
float EditorHooks::frame_time() {
    return qmod::frame_step();
}
std::int32_t EditorHooks::font(const char* name) {
    qtwod::Host* host = qtwod::current_host();
    // With no host the answer is 0, on which the menu layer keeps its lines' own font.
    return host != nullptr ? host->font_by_name(name) : 0;
}
void EditorHooks::follow_player() {}
std::int32_t EditorHooks::pause_query() {
    // Answering "not paused" means that editor_enter and editor_leave never call pause on the
    // default instance.
    return 0;
}
void EditorHooks::pause(std::int32_t flag) {
    qgame::Report<void>{this, flag != 0 ? "0x0040f890" : "0x0040f8b0"}();
}
// The net editor's frame and its views' end of frame come with the net
// editor; until then there is nothing to run.
void EditorHooks::net_frame(float) {
    // The time step is not passed on, as `frame` takes no argument.
    if (editor_net_commands().frame != nullptr) editor_net_commands().frame();
}
void EditorHooks::net_views_frame(bool editor_open) {
    if (editor_net_commands().views_frame != nullptr) editor_net_commands().views_frame(editor_open);
}
// `point` is null or holds at least three floats; the middle one is not reported, and null reports
// 0, 0.
void EditorHooks::teleport(const float* point) {
    const float x = point != nullptr ? point[0] : 0.0f;
    const float z = point != nullptr ? point[2] : 0.0f;
    qgame::Report<void>{this, kLabel_teleport}(x, z);
}
void EditorHooks::camera_prepare() {}
void EditorHooks::screen_size(std::int32_t* width, std::int32_t* height) {
    if (width != nullptr) *width = 640;
    if (height != nullptr) *height = 480;
}
void EditorHooks::camera_clip(float* near_clip, float* far_clip) {
    if (near_clip != nullptr) *near_clip = 1.0f;
    if (far_clip != nullptr) *far_clip = 0.0f;
}
void EditorHooks::set_camera_clip(float near_clip, float far_clip) {}
float* EditorHooks::camera_position() {
    // There is no camera here, so callers must be ready for null.
    return nullptr;
}
float EditorHooks::camera_pitch() {
    return 0.0f;
}
bool EditorHooks::view_pick(float* point) {
    // Nothing is hit and `point` is left unwritten, so it may be read only after true.
    return false;
}
bool EditorHooks::segment_blocked(const float* a, const float* b) {
    return false;
}
qcls::Node* EditorHooks::camera_world() {
    return nullptr;
}
std::int32_t EditorHooks::report_not_ported(const char* name) {
    std::printf("kv3: game editor: %s is not ported yet (docs/editor.md)\n", name != nullptr ? name : "");
    return 0;
}
KV3_HOOK_DEFAULTS_END

}  // namespace korv3
