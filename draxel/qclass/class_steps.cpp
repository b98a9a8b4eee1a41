/*
 * Builds, before main runs, the table through which the generic node operations reach each class's
 * own steps, and hands out its rows by reference. Slots that no line here fills stay null, which
 * callers read as the generic step. The scene reset hook is a single pointer, so setting it
 * replaces the earlier one, and null clears it.
 */
#include "draxel/qclass/class_steps.h"

#include <array>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/world.h"

namespace qcls {

namespace {

// Rows 0 to 11 by class type, then the shared row of unknown types.
using Table = std::array<ClassSteps, kClassSwitch + 2>;

Table make_table() {
    Table t{};
    for (std::uint32_t type : {kClassWindow, kClassDisplay, kClassObject3d, kClassLod, kClassSequence,
                               kClassAnimate, kClassSwitch}) {
        t[type].release_data = release_small_data;
    }
    t[kClassCamera].release_data = release_camera_data;
    t[kClassCamera].chain_step = camera_chain_step;
    t[kClassCamera].own_matrix = camera_own_matrix;
    t[kClassCamera].add_child = camera_add_child;
    t[kClassWorld].release_data = release_world_data;
    t[kClassWorld].add_child = world_add_child;
    t[kClassWorld].remove_child = world_remove_child;
    t[kClassWorld].delete_node = world_delete;
    // Returning false asks for no bounds work beyond what is already pending.
    t[kClassWorld].update = [](Node* node) {
        world_update(node);
        return false;
    };
    t[kClassWorld].world_refile = world_refile;
    t[kClassLight].release_data = release_light_data;
    t[kClassLight].delete_node = light_delete;
    t[kClassLight].chain_step = light_chain_step;
    t[kClassSound].chain_step = sound_chain_step;
    t[kClassSound].release_data = release_sound_data;
    t[kClassSound].delete_node = sound_delete;
    t[kClassSound].set_active = sound_set_active;
    t[kClassSound].update = [](Node* node) {
        sound_update(node);
        return false;
    };
    return t;
}

Table g_table = make_table();
SceneResetHook g_reset_hook = nullptr;

}  // namespace

ClassSteps& class_steps(std::uint32_t class_type) {
    // Type 11 is the last with its own row; 12 and 500 both land on row 12, so a write through
    // that reference shows for every unknown type.
    return g_table[class_type <= kClassSwitch ? class_type : kClassSwitch + 1];
}

void set_scene_reset_hook(SceneResetHook hook) {
    g_reset_hook = hook;
}

SceneResetHook scene_reset_hook() {
    return g_reset_hook;
}

}  // namespace qcls
