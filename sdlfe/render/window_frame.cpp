/*
 * Fits a frame's shape into a surface by the smaller of the two side scales and centres the
 * result.
 */
#include "sdlfe/render/window_frame.h"

#include <cmath>

namespace sdlfe {

SceneArea scene_area(const WindowFrame* frame, float width, float height) {
    SceneArea area{0.0f, 0.0f, width, height};
    if (frame == nullptr || !frame->keep_aspect || frame->frame_width < 1 || frame->frame_height < 1) {
        return area;
    }
    const float fw = static_cast<float>(frame->frame_width);
    const float fh = static_cast<float>(frame->frame_height);
    float s = width / fw;
    const float sy = height / fh;
    // A 640x480 frame on 1920x1080 has scales 3 and 2.25; 2.25 is taken, giving 1440x1080 at x
    // 240.
    if (std::isnan(s) || sy < s) {
        s = sy;
    }
    area.width = std::round(fw * s);
    area.height = std::round(fh * s);
    area.x = std::floor((width - area.width) / 2.0f);
    area.y = std::floor((height - area.height) / 2.0f);
    return area;
}

}  // namespace sdlfe
