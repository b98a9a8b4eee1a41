#include "draxel/qclass/class_steps.h"

#include <array>

#include "draxel/qclass/small_nodes.h"

namespace qcls {

namespace {

// Rows 0 to 11 by class type, then the shared row of unknown types.
using Table = std::array<ClassSteps, kClassSwitch + 2>;

Table make_table() {
    Table t{};
    for (std::uint32_t type :
         {kClassWindow, kClassDisplay, kClassObject3d, kClassLod, kClassSequence, kClassAnimate}) {
        t[type].release_data = release_small_data;
    }
    return t;
}

Table g_table = make_table();
SceneResetHook g_reset_hook = nullptr;

}  // namespace

ClassSteps& class_steps(std::uint32_t class_type) {
    return g_table[class_type <= kClassSwitch ? class_type : kClassSwitch + 1];
}

void set_scene_reset_hook(SceneResetHook hook) {
    g_reset_hook = hook;
}

SceneResetHook scene_reset_hook() {
    return g_reset_hook;
}

}  // namespace qcls
