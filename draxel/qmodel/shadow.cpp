#include "draxel/qmodel/shadow.h"

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qvideo/surface16.h"

namespace qmod {

namespace {
Shadow* g_head = nullptr;
}  // namespace

ShadowList& shadow_list() {
    static ShadowList list;
    return list;
}

ShadowColours& shadow_colours() {
    static ShadowColours colours;
    return colours;
}

void shadow_pack_colours() {
    ShadowColours& c = shadow_colours();
    c.black = qvid::pack_rgb16(0, 0, 0);
    c.white = qvid::pack_rgb16(255, 255, 255);
}

Shadow* shadow_head() {
    return g_head;
}

void shadow_list_reset() {
    ShadowList& l = shadow_list();
    l.active_count = 0;
    l.window_count = 0;
    l.selection = nullptr;
    l.selection_count = 0;
}

Shadow* shadow_new() {
    auto* s = new Shadow;
    if (g_head == nullptr) {
        g_head = s;
        return s;
    }
    s->previous = g_head;
    s->next = g_head->next;
    if (g_head->next != nullptr) g_head->next->previous = s;
    g_head->next = s;
    return s;
}

void shadow_free(Shadow* shadow) {
    if (shadow == nullptr) return;
    if (shadow == g_head) g_head = shadow->next;
    if (shadow->previous != nullptr) shadow->previous->next = shadow->next;
    if (shadow->next != nullptr) shadow->next->previous = shadow->previous;
    delete shadow;
}

void shadow_select_all() {
    ShadowList& l = shadow_list();
    l.selection = l.active;
    l.selection_count = l.active_count;
}

void shadow_select_window() {
    ShadowList& l = shadow_list();
    l.selection = l.window;
    l.selection_count = l.window_count;
}

void shadow_gather(void*) {
    ShadowList& l = shadow_list();
    l.active_count = 0;
    for (Shadow* s = g_head; s != nullptr && l.active_count < kMaxSelectedShadows; s = s->next) {
        if (s->active != 0) l.active[l.active_count++] = s;
    }
}

void shadow_transform_slopes(void*) {
    const qmath::Matrix43& m = qmath::camera_matrix().world_to_view;
    ShadowList& l = shadow_list();
    for (std::int32_t i = 0; i < l.active_count; ++i) {
        Shadow& s = *l.active[i];
        for (int k = 0; k < 3; ++k)
            s.camera_slope[k] = (s.slope[0] * m.m[0][k] + m.m[1][k]) + s.slope[1] * m.m[2][k];
    }
}

void shadow_filter_window(void*, const float* box) {
    const float* eye = draw_context().eye_offset;
    const float x0 = box[0] - eye[0];
    const float z0 = box[2] - eye[2];
    const float x1 = box[3] - eye[0];
    const float z1 = box[5] - eye[2];
    ShadowList& l = shadow_list();
    l.window_count = 0;
    for (std::int32_t i = 0; i < l.active_count && l.window_count < kMaxSelectedShadows; ++i) {
        Shadow* s = l.active[i];
        const ShadowFootprint& f = s->footprint;
        if (f.max_x > x0 && f.max_z > z0 && f.min_x < x1 && f.min_z < z1) l.window[l.window_count++] = s;
    }
}

void shadow_cast_polygon(std::int32_t, const float*) {}

void shadow_rasterize_model(qcls::Node*) {}

}  // namespace qmod
