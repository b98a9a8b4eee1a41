#include "draxel/qvideo/clip_near.h"

#include <cstdio>

namespace qvid {

namespace {

float g_points[kPolygonRoom * 3];
bool g_crossing_said = false;

}  // namespace

float* view_points() {
    return g_points;
}

std::int32_t clip_near(ClipLayout, float near_depth, float, std::int32_t& count) {
    std::int32_t in_front = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (g_points[3 * i + 2] > near_depth) ++in_front;
    }
    if (in_front == count && count > 0) return 1;
    if (in_front > 0 && !g_crossing_said) {
        g_crossing_said = true;
        std::printf("kv3: a polygon crossing the near plane is left out; near-plane clipping comes later\n");
    }
    count = 0;
    return 0;
}

std::int32_t clip_near_flat(float n, float f, std::int32_t& count) {
    return clip_near(ClipLayout::flat, n, f, count);
}
std::int32_t clip_near_shaded(float n, float f, std::int32_t& count) {
    return clip_near(ClipLayout::shaded, n, f, count);
}
std::int32_t clip_near_prelit(float n, float f, std::int32_t& count) {
    return clip_near(ClipLayout::prelit, n, f, count);
}
std::int32_t clip_near_full(float n, float f, std::int32_t& count) {
    return clip_near(ClipLayout::full, n, f, count);
}
std::int32_t clip_near_prelit_layers(float n, float f, std::int32_t& count) {
    return clip_near(ClipLayout::prelit_layers, n, f, count);
}
std::int32_t clip_near_full_layers(float n, float f, std::int32_t& count) {
    return clip_near(ClipLayout::full_layers, n, f, count);
}

}  // namespace qvid
