/*
 * Runs a segment from the camera to each collected flare point and draws the flare when the
 * segment meets nothing, all between the scene's begin and end callbacks.
 */
#include "draxel/qclass/camera.h"
#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/flare.h"

namespace qmod {

int draw_flares(qcls::CameraData* camera, std::int32_t first) {
    qcls::CameraCallbacks& cb = qcls::camera_callbacks();
    if (cb.scene_begin != nullptr) cb.scene_begin();
    const std::int32_t n = flare_collect(first);
    for (std::int32_t i = 0; i < n; ++i) {
        const FlarePoint* p = flare_at(i);
        if (camera == nullptr || p == nullptr) continue;
        qcls::DiOptions& options = qcls::di_options();
        // The options are shared, so first_hit is set just before the query and put back to 0
        // straight after it.
        options.first_hit = 1;
        options.exclude_flags = 0x40000;
        qcls::DiResults results;
        const int answer = qcls::di_segment(camera->world, camera->world_position, p->world, &results);
        options.first_hit = 0;
        if (answer != 0 || results.count == 0) flare_draw(i);
    }
    if (cb.flush_sorted_polys != nullptr) cb.flush_sorted_polys();
    if (cb.scene_end != nullptr) cb.scene_end();
    return 0;
}

}  // namespace qmod
