#include "draxel/qmodel/view.h"

namespace qmod {

ViewParams& view_params() {
    static ViewParams view;
    return view;
}

std::int32_t* view_draw_switch() {
    return &view_params().shadow_switch;
}

void view_set_shadow_switch(std::int32_t value) {
    view_params().shadow_switch = value;
}

CameraDrawCallbacks& camera_draw_callbacks() {
    static CameraDrawCallbacks callbacks;
    return callbacks;
}

int camera_before_node(const float* centre, float radius) {
    const CameraDrawCallbacks& c = camera_draw_callbacks();
    if (c.cull_test == nullptr) return 1;
    return c.cull_test(c.hook_data, centre[0], centre[1], centre[2], radius);
}

}  // namespace qmod
